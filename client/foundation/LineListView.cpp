/*
 * Draws and scrolls a list of equally high lines, fetching from the model only the rows in view.
 * The vertical scroll bar's value is the index of the top row, so it holds the scroll position for
 * painting, hit testing and keys alike. Model signals, resizing and font changes lead to
 * UpdateScrollBars, which sets the vertical range and then measures the visible lines for the
 * horizontal one. Keys and mouse clicks both go through SetCurrentRow, which limits the row and
 * scrolls it into view.
 */
#include "foundation/LineListView.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace client {

namespace {

constexpr int kTextMargin = 3;   // pixels left of a line's text
constexpr int kLinePadding = 2;  // pixels added to the font's height
constexpr int kHorizontalStep = 20;

}  // namespace

LineListView::LineListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(kHorizontalStep);
}

void LineListView::SetModel(QAbstractItemModel* model) {
    // Drops the old model's connections to this view, so that its later signals no longer touch
    // the current line or the scroll bars.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &QAbstractItemModel::modelReset, this, [this] { Reset(); });
        const auto changed = [this] {
            current_ = std::min(current_, Count() - 1);
            UpdateScrollBars();
            viewport()->update();
        };
        connect(model_, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model_, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model_, &QAbstractItemModel::layoutChanged, this, changed);
        connect(model_, &QAbstractItemModel::dataChanged, this, changed);
    }
    Reset();
}

int LineListView::Count() const {
    return model_ ? model_->rowCount() : 0;
}

int LineListView::RowHeight() const {
    return fontMetrics().height() + kLinePadding;
}

int LineListView::VisibleRows() const {
    // Counts whole rows only: a viewport of 105 pixels with rows of 20 gives 5. The minimum of 1
    // keeps paging and scrolling working in a viewport lower than one row.
    return std::max(1, viewport()->height() / RowHeight());
}

int LineListView::TopRow() const {
    return verticalScrollBar()->value();
}

int LineListView::RowAt(int y) const {
    if (y < 0) return -1;
    // With top row 100 and rows 20 pixels high, y = 45 gives 100 + 2 = 102.
    const int row = TopRow() + y / RowHeight();
    return row < Count() ? row : -1;
}

void LineListView::SetCurrentRow(int row) {
    const int count = Count();
    // The empty list is handled apart because std::clamp needs an upper bound not below the lower
    // one.
    current_ = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    if (current_ >= 0) {
        const int top = TopRow();
        if (current_ < top) {
            verticalScrollBar()->setValue(current_);
        } else if (current_ >= top + VisibleRows()) {
            // Scrolls just far enough to make the row the last whole one: row 12 with 5 visible
            // rows gives top row 8, showing 8 to 12.
            verticalScrollBar()->setValue(current_ - VisibleRows() + 1);
        }
    }
    viewport()->update();
}

QString LineListView::LineText(int row) const {
    return model_ ? model_->data(model_->index(row, 0), Qt::DisplayRole).toString() : QString();
}

void LineListView::Reset() {
    current_ = -1;
    // Back to the top before the ranges are computed, since the horizontal range is measured from
    // TopRow.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

void LineListView::UpdateScrollBars() {
    const int visible = VisibleRows();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visible);
    // The highest top row still fills the view: 100 rows with 5 visible give 95, showing 95 to 99.
    bar->setRange(0, std::max(0, Count() - visible));
    UpdateHorizontalRange();
}

void LineListView::UpdateHorizontalRange() {
    // As wide as the widest line on the screen: the list measures only what it shows.
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    // One row more than fit whole, to include the line cut off at the bottom edge.
    const int last = std::min(Count(), TopRow() + VisibleRows() + 1);
    for (int row = TopRow(); row < last; ++row)
        widest = std::max(widest, metrics.horizontalAdvance(LineText(row)) + 2 * kTextMargin);
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setRange(0, std::max(0, widest - viewport()->width()));
}

void LineListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = RowHeight();
    const int width = viewport()->width();
    // Only the text moves with the horizontal scroll bar; the highlight below always spans the
    // viewport.
    const int left = kTextMargin - horizontalScrollBar()->value();
    const int count = Count();
    const QFontMetrics metrics = fontMetrics();
    const int baseline = (height - metrics.height()) / 2 + metrics.ascent();
    int y = 0;
    for (int row = TopRow(); row < count && y < viewport()->height(); ++row, y += height) {
        const QRect line(0, y, width, height);
        const bool current = row == current_;
        if (current) painter.fillRect(line, palette().brush(QPalette::Highlight));
        painter.setPen(palette().color(current ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(QPoint(left, y + baseline), LineText(row));
        if (current && hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine));
            // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle,
            // hence the -1 to stay within the row.
            painter.drawRect(line.adjusted(0, 0, -1, -1));
        }
    }
}

void LineListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void LineListView::scrollContentsBy(int, int dy) {
    // Other rows in view can have another widest line; sideways scrolling shows the same rows. The
    // test also ends the recursion when the new range moves the horizontal bar, which calls back
    // with dy = 0.
    if (dy != 0) UpdateHorizontalRange();
    viewport()->update();
}

void LineListView::keyPressEvent(QKeyEvent* event) {
    const int count = Count();
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int page = VisibleRows();
    // Without a current line the keys start from the top row shown: Up and Down select that row
    // itself, the page keys move a page from it.
    const int from = current_ < 0 ? TopRow() : current_;
    int to = -2;
    switch (event->key()) {
        case Qt::Key_Up:
            to = current_ < 0 ? from : from - 1;
            break;
        case Qt::Key_Down:
            to = current_ < 0 ? from : from + 1;
            break;
        case Qt::Key_PageUp:
            to = from - page;
            break;
        case Qt::Key_PageDown:
            to = from + page;
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = count - 1;
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    // Targets outside the list are limited there: Page Up from row 2 with a page of 5 gives -3 and
    // ends at row 0.
    SetCurrentRow(to);
    event->accept();
}

void LineListView::mousePressEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint().y());
    // A click below the last line leaves the current line as it was.
    if (row >= 0) SetCurrentRow(row);
    event->accept();
}

void LineListView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The row height follows the font, so the number of visible rows and both ranges change with
    // it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) UpdateScrollBars();
}

void LineListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The dotted frame of the current line is drawn only with focus, so gaining or losing it needs
    // a repaint.
    viewport()->update();
}

void LineListView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace client
