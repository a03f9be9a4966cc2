#pragma once
// A check box whose caption goes on in further lines when the box is narrower than the caption,
// as the original's check boxes wrapped a long caption within their height. The box stays a
// QCheckBox (text(), toggled, keys); the layout gives it the height its caption needs at its
// width, and a click anywhere on it toggles it.
#include <QCheckBox>

namespace ui {

class WrappingCheckBox : public QCheckBox {
public:
    explicit WrappingCheckBox(QWidget* parent = nullptr);

    // The indicator beside the longest word of the caption (the size hint stays one line).
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // Left edge of the caption, and the height of one line of the box.
    int TextLeft() const;
    int LineHeight() const;
    QRect TextRect(int width) const;
};

}  // namespace ui
