#include "ui/LazyComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

namespace ui {

namespace {

// Typing that pauses this long is searched (a search may read the table).
constexpr int kSearchDelayMs = 150;

// The text of a key that types a character (not Enter, Escape or a shortcut).
QString TypedText(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return QString();
    const QString text = key.text();
    if (text.isEmpty() || !text.at(0).isPrint()) return QString();
    return text;
}

}  // namespace

LazyComboBox::LazyComboBox(QWidget* parent) : QComboBox(parent) {
    // Typed text goes to this list's search instead of the view's own, which knows only the rows
    // held; the view stays the combo box's own (its look and its keys).
    view()->installEventFilter(this);
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(kSearchDelayMs);
    connect(&searchTimer_, &QTimer::timeout, this, [this] { Search(typed_); });
    connect(view()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { ScrolledTo(value); });
}

void LazyComboBox::SetValueModel(LazyValueListModel* model) {
    model_ = model;
    if (model_) model_->setParent(this);
    setModel(model_);
}

void LazyComboBox::keyPressEvent(QKeyEvent* event) {
    const QString text = TypedText(*event);
    if (text.isEmpty()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    KeyboardSearch(text);
    event->accept();
}

bool LazyComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const QString text = TypedText(*static_cast<QKeyEvent*>(event));
        if (!text.isEmpty()) {
            KeyboardSearch(text);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void LazyComboBox::showPopup() {
    if (model_) model_->Arm();
    QComboBox::showPopup();
}

bool LazyComboBox::Search(const QString& text) {
    if (!model_ || text.isEmpty()) return false;
    for (int row = 0; row < model_->HeadCount(); ++row) {
        if (itemText(row).startsWith(text, Qt::CaseInsensitive)) {
            setCurrentIndex(row);
            view()->setCurrentIndex(model_->index(row));
            return true;
        }
    }
    searching_ = true;  // the window moves: its scrolling reads nothing meanwhile
    const int row = model_->Seek(text);
    searching_ = false;
    if (row < 0) return false;
    setCurrentIndex(row);
    const QModelIndex index = model_->index(row);
    view()->setCurrentIndex(index);
    if (view()->isVisible()) view()->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

void LazyComboBox::KeyboardSearch(const QString& text) {
    if (text.isEmpty()) return;
    const bool goOn = lastKey_.isValid() && lastKey_.elapsed() <= QApplication::keyboardInputInterval();
    typed_ = goOn ? typed_ + text : text;
    lastKey_.start();
    if (model_ && model_->HoldsAll()) {
        Search(typed_);
    } else {
        searchTimer_.start();
    }
}

void LazyComboBox::ScrolledTo(int value) {
    QAbstractItemView* list = view();
    if (!model_ || searching_ || !list->isVisible() || value != list->verticalScrollBar()->minimum() ||
        !model_->CanFetchBefore())
        return;
    // Reading the values before the window at its top keeps the rows shown where they are
    // (unless the fixed entries are the current ones, e.g. after Home).
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    const int n = model_->FetchBefore();
    if (n > 0 && top.isValid() && list->currentIndex().row() >= model_->HeadCount()) {
        list->scrollTo(model_->index(top.row() + n), QAbstractItemView::PositionAtTop);
    }
}

}  // namespace ui
