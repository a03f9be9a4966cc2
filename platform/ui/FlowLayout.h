#pragma once
// A row of controls that goes on in a further line when the width does not hold them all: the
// command rows of the windows whose button texts are longer in some languages than the window
// is wide. Items keep their size hints and their order, left to right, line by line.
//
//   auto* row = new ui::FlowLayout;        // in a parent layout, or as a container's layout
//   row->addWidget(cmdDelete);
//   row->addWidget(cmdClose);
//   container->setGeometry(x, y, width, row->heightForWidth(width));
#include <QLayout>
#include <QList>

namespace ui {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 6, int verticalSpacing = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // One line of every item.
    QSize sizeHint() const override;
    // The widest item.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The number of lines the items take at that width.
    int LineCount(int width) const;

private:
    // Places the items in rect (when place is set) and returns the height they take.
    int Arrange(const QRect& rect, bool place, int* lines = nullptr) const;

    QList<QLayoutItem*> items_;
    int horizontalSpacing_;
    int verticalSpacing_;
};

}  // namespace ui
