/*
 * A check box whose caption wraps to the width it is given. TextRect does the measuring for both
 * heightForWidth and paintEvent, so the height a layout reserves matches what is drawn.
 */
#include "ui/WrappingCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <climits>

namespace ui {
namespace {

// Used for measuring and drawing alike; different flags would break the lines in different places.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;

}  // namespace

WrappingCheckBox::WrappingCheckBox(QWidget* parent) : QCheckBox(parent) {
    // The height follows the width (a check box is otherwise one line high).
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum, QSizePolicy::CheckBox);
    // Layouts consult heightForWidth only when the policy has this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::TextLeft() const {
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

int WrappingCheckBox::LineHeight() const {
    return std::max(style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this), fontMetrics().height());
}

QRect WrappingCheckBox::TextRect(int width) const {
    // At least one pixel, even when the widget is narrower than its indicator.
    const int room = std::max(1, width - TextLeft());
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, room, INT_MAX), kTextFlags, this->text());
    return {TextLeft(), 0, room, std::max(LineHeight(), text.height())};
}

// The narrowest width still fits the longest word, but is never more than the one-line box asks
// for.
QSize WrappingCheckBox::minimumSizeHint() const {
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    const QSize one = QCheckBox::sizeHint();
    return {std::min(one.width(), TextLeft() + widest + 2), one.height()};
}

int WrappingCheckBox::heightForWidth(int width) const {
    // As high as the one-line box, plus the caption's further lines.
    const int extra = QCheckBox::sizeHint().height() - LineHeight();
    // With a one-line hint of 20, a line height of 17 and a caption 51 high, this gives 51 + 3 =
    // 54.
    return TextRect(width).height() + std::max(0, extra);
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The indicator beside the first line, the caption wrapped to the width.
    const QString caption = option.text;
    // Centres the block in spare height: 60 available for 54 needed starts at 3. Too little height
    // starts at 0.
    const int top = std::max(0, (height() - heightForWidth(width())) / 2);
    // With its text cleared, the style draws the indicator alone.
    option.text.clear();
    option.rect = QRect(0, top, TextLeft(), LineHeight());
    painter.drawControl(QStyle::CE_CheckBox, option);
    const QRect text = TextRect(width()).translated(0, top);
    painter.drawItemText(text, kTextFlags, palette(), isEnabled(), caption, QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = text.adjusted(-1, 0, 1, 0);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// The whole widget reacts to clicks, including the wrapped lines.
bool WrappingCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

}  // namespace ui
