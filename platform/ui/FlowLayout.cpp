/*
 * Lays out items left to right at their preferred size and wraps to a new line when the width runs
 * out, so the height depends on the width. Arrange does this in one pass for both measuring and
 * placing: heightForWidth and LineCount run it without moving anything, setGeometry runs it to
 * position the items. Sharing the pass keeps the reported height in step with the real placement.
 * Empty items, such as hidden widgets, take neither room nor spacing.
 */
#include "ui/FlowLayout.h"

#include <QWidget>
#include <algorithm>
#include <vector>

namespace ui {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items: takeAt hands over each one until it returns null on the empty list.
// The widgets belong to their parent and are not deleted here.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return Arrange(QRect(0, 0, width, 0), false);
}

// The preferred size is everything on one line, which is the widest the layout asks for.
QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    int width = 0;
    int height = 0;
    bool first = true;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (first ? 0 : horizontalSpacing_);
        height = std::max(height, hint.height());
        first = false;
    }
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

// Large enough for the widest and the tallest item, so the layout may shrink to one item per line;
// heightForWidth gives the height that the wrapping then needs.
QSize FlowLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    QSize size;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty()) size = size.expandedTo(item->sizeHint().expandedTo(item->minimumSize()));
    }
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int FlowLayout::LineCount(int width) const {
    int lines = 0;
    Arrange(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

int FlowLayout::Arrange(const QRect& rect, bool place, int* lines) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    int lineCount = 0;
    // One line at a time: the items that fit behind each other, then placed centred in the
    // line's height.
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    std::vector<Placed> line;
    int lineWidth = 0;
    int lineHeight = 0;
    const auto endLine = [&] {
        if (line.empty()) return;
        if (place) {
            int x = area.x();
            for (const Placed& p : line) {
                p.item->setGeometry(QRect(QPoint(x, y + (lineHeight - p.size.height()) / 2), p.size));
                x += p.size.width() + horizontalSpacing_;
            }
        }
        ++lineCount;
        y += lineHeight + verticalSpacing_;
        line.clear();
        lineWidth = 0;
        lineHeight = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint().expandedTo(item->minimumSize());
        // An item wider than the area still gets a line of its own, at full width, because an
        // empty line is never ended.
        const int needed = line.empty() ? size.width() : lineWidth + horizontalSpacing_ + size.width();
        // An item that does not fit behind the ones before it begins a new line.
        if (!line.empty() && needed > area.width()) endLine();
        // Computed again because endLine may just have emptied the line.
        lineWidth = line.empty() ? size.width() : lineWidth + horizontalSpacing_ + size.width();
        lineHeight = std::max(lineHeight, size.height());
        line.push_back({item, size});
    }
    endLine();
    if (lines) *lines = lineCount;
    const QMargins m = contentsMargins();
    // y has moved one spacing past the last line, so that is taken back: two lines of height 20
    // with spacing 5 and no margins leave y at 50 and give 45.
    return lineCount == 0 ? m.top() + m.bottom() : y - verticalSpacing_ - rect.y() + m.bottom();
}

}  // namespace ui
