#pragma once
// A list box of text lines for a list model of any length: it asks the model for the lines it
// shows and nothing else, so that scrolling, a reset of the model and a repaint cost what is on
// the screen. (The item views of Qt lay out every row in advance, which for the 20 million
// lines of a large periodic job takes seconds and hundreds of megabytes.)
//
// One line per model row (the display text of column 0), all of one height; a current line
// that the mouse and the keys (arrows, Page Up/Down, Home, End) move; the mouse wheel and the
// scroll bars scroll. A reset of the model shows the list from its first line again, with no
// current line, as a list box that was emptied and filled again does.
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QPointer>

namespace client {

class LineListView : public QAbstractScrollArea {
public:
    explicit LineListView(QWidget* parent = nullptr);

    void SetModel(QAbstractItemModel* model);
    QAbstractItemModel* Model() const { return model_; }

    int Count() const;
    // The current line (-1 for none); setting one scrolls it into view.
    int CurrentRow() const { return current_; }
    void SetCurrentRow(int row);
    // The first line shown, and how many lines fit.
    int TopRow() const;
    int VisibleRows() const;
    // The line at a point of the viewport; -1 below the last one.
    int RowAt(int y) const;
    int RowHeight() const;
    // The text of a line (the model's display text of the row).
    QString LineText(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Reset();
    void UpdateScrollBars();
    void UpdateHorizontalRange();

    QPointer<QAbstractItemModel> model_;
    int current_ = -1;
};

}  // namespace client
