#include "ui/LazyComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>
#include <QWheelEvent>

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
    view()->viewport()->installEventFilter(this);
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(kSearchDelayMs);
    connect(&searchTimer_, &QTimer::timeout, this, [this] { Search(typed_); });
    connect(view()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { ScrolledTo(value); });
}

void LazyComboBox::SetValueModel(LazyValueListModel* model) {
    // A model set before goes with the new one (QComboBox deletes a model it owns itself). An
    // editable list keeps its text.
    const QPointer<LazyValueListModel> previous = model_;
    const QString text = isEditable() ? currentText() : QString();
    model_ = model;
    if (model_) model_->setParent(this);
    setModel(model_);
    if (previous && previous != model_) delete previous;
    if (QLineEdit* edit = lineEdit()) {
        // The completer of QComboBox would complete from the values held only.
        setCompleter(nullptr);
        edit->installEventFilter(this);
        disconnect(edit, &QLineEdit::textEdited, this, nullptr);
        connect(edit, &QLineEdit::textEdited, this, [this] { CompleteTypedText(); });
        if (model_) {
            // Values read into the list are no choice of the user's: QComboBox would put the first
            // value read into an empty list, or nothing after a reset, into the text.
            const auto keep = [this] {
                keptText_ = currentText();
                keptSignals_ = blockSignals(true);
            };
            const auto restore = [this] {
                if (currentText() != keptText_) setEditText(keptText_);
                blockSignals(keptSignals_);
            };
            connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, keep);
            connect(model_, &QAbstractItemModel::rowsInserted, this, restore);
            connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, keep);
            connect(model_, &QAbstractItemModel::modelReset, this, restore);
        }
        if (currentText() != text) setEditText(text);
    }
}

void LazyComboBox::keyPressEvent(QKeyEvent* event) {
    if (StepKey(*event)) {
        event->accept();
        return;
    }
    const QString text = TypedText(*event);
    if (isEditable()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    if (text.isEmpty()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    KeyboardSearch(text);
    event->accept();
}

void LazyComboBox::wheelEvent(QWheelEvent* event) {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const int delta = event->angleDelta().y();
    if (model_ && delta != 0 && !view()->isVisible() &&
        style()->styleHint(QStyle::SH_ComboBox_AllowWheelScrolling, &option, this) && Step(delta > 0 ? -1 : 1)) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

bool LazyComboBox::StepKey(const QKeyEvent& key) {
    if (!model_ || view()->isVisible()) return false;
    // With Alt or Ctrl the arrows open the list or complete the text (the combo box's own keys).
    const bool modified = key.modifiers() & (Qt::AltModifier | Qt::ControlModifier);
    switch (key.key()) {
        case Qt::Key_Up:
            return !modified && Step(-1);
        case Qt::Key_PageUp:
            return Step(-1);
        case Qt::Key_Down:
            return !modified && Step(1);
        case Qt::Key_PageDown:
            return Step(1);
        case Qt::Key_Home:
        case Qt::Key_End:
            // An editable list leaves them to its text; a fixed entry first is held always (the
            // step down from it reads the list's start).
            if (isEditable() || (key.key() == Qt::Key_Home && model_->HeadCount() > 0) ||
                !ToListEnd(key.key() == Qt::Key_End))
                return false;
            StepTo(currentIndex());
            return true;
        default:
            return false;
    }
}

bool LazyComboBox::Step(int direction) {
    // The combo box steps through the rows it has; the row a step leads to is read before.
    const int from = currentIndex();
    model_->Arm();
    if (from < 0 && currentIndex() >= 0) {
        // Rows read into the empty list made the combo box choose the first one by itself (an
        // editable list keeps its text): the step starts where the user stood, before every entry.
        if (direction > 0) StepTo(0);
        return true;
    }
    const int row = currentIndex();
    const int head = model_->HeadCount();
    if (direction > 0) {
        if (row == head - 1 && !model_->AtStart()) {
            // From the last fixed entry (or from none) to the list's first value, which the
            // window may not hold.
            searching_ = true;
            model_->ShowStart();
            searching_ = false;
            StepTo(head);
            return true;
        }
        if (row == count() - 1 && model_->canFetchMore()) model_->fetchMore();
    } else if (row == head && model_->CanFetchBefore()) {
        model_->FetchBefore();  // the current entry keeps its place after the rows read before it
    }
    return false;
}

bool LazyComboBox::ToListEnd(bool last) {
    model_->Arm();
    if (last ? model_->AtEnd() : model_->AtStart()) return false;  // the combo box's own step reaches it
    searching_ = true;  // the window moves: its scrolling reads nothing meanwhile
    last ? model_->ShowEnd() : model_->ShowStart();
    searching_ = false;
    setCurrentIndex(last ? count() - 1 : 0);
    return true;
}

void LazyComboBox::StepTo(int row) {
    if (row < 0 || row >= count()) return;
    setCurrentIndex(row);
    emit activated(row);
    emit textActivated(itemText(row));
}

void LazyComboBox::CompleteTypedText() {
    QLineEdit* edit = lineEdit();
    if (!model_ || !edit || !completeNext_) return;
    completeNext_ = false;
    const QString typed = edit->text();
    if (typed.isEmpty() || edit->hasSelectedText() || edit->cursorPosition() != typed.size()) return;
    const std::optional<QVariant> value = model_->FirstBeginningWith(typed);
    if (!value) return;
    const QString completed = value->toString();
    if (completed.size() <= typed.size()) return;
    // The typed part stays as typed; the rest is selected, so that typing on replaces it.
    edit->setText(typed + completed.mid(typed.size()));
    edit->setSelection(static_cast<int>(completed.size()), static_cast<int>(typed.size() - completed.size()));
}

QString LazyComboBox::ItemToolTip(int row) const {
    const QAbstractItemView* list = view();
    const QModelIndex index = list->model() ? list->model()->index(row, modelColumn()) : QModelIndex();
    if (!index.isValid()) return QString();
    const QString text = index.data().toString();
    if (text.isEmpty() || list->sizeHintForIndex(index).width() <= list->viewport()->width()) return QString();
    return text;
}

QString LazyComboBox::TextToolTip() const {
    const QString text = currentText();
    if (text.isEmpty()) return QString();
    if (const QLineEdit* edit = lineEdit()) {
        // A line edit keeps a margin of two pixels on either side of its text.
        const int room = edit->contentsRect().width() - 4;
        return edit->fontMetrics().horizontalAdvance(text) > room ? text : QString();
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().horizontalAdvance(text) > field.width() ? text : QString();
}

bool LazyComboBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The box's own tool tip goes first; otherwise a text it shows cut shows whole.
        const QString cut = TextToolTip();
        if (toolTip().isEmpty() && !cut.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), cut, this);
            return true;
        }
    }
    return QComboBox::event(event);
}

bool LazyComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view()->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view()->indexAt(help->pos());
        const QString cut = index.isValid() ? ItemToolTip(index.row()) : QString();
        if (cut.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), cut, view()->viewport(), view()->visualRect(index));
        }
        return true;
    }
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        // Only a typed character completes (not Backspace, Delete or a paste).
        completeNext_ = !TypedText(*static_cast<QKeyEvent*>(event)).isEmpty();
    }
    if (watched == view() && event->type() == QEvent::KeyPress && model_) {
        // Home and End of the open list lead to the list's own ends (read when the window does
        // not hold them), the entry there chosen as typing chooses one.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Home || key == Qt::Key_End) && ToListEnd(key == Qt::Key_End)) {
            const QModelIndex index = model_->index(currentIndex());
            searching_ = true;
            view()->setCurrentIndex(index);
            view()->scrollTo(
                index, key == Qt::Key_End ? QAbstractItemView::PositionAtBottom : QAbstractItemView::PositionAtTop);
            searching_ = false;
            return true;
        }
    }
    if (watched == view() && event->type() == QEvent::KeyPress && !isEditable()) {
        const QString text = TypedText(*static_cast<QKeyEvent*>(event));
        if (!text.isEmpty()) {
            KeyboardSearch(text);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void LazyComboBox::showPopup() {
    if (!model_) {
        QComboBox::showPopup();
        return;
    }
    // An editable list opens at the first value that begins with its text (the values there are
    // read, and the page before them), that value highlighted.
    model_->Arm();
    const int match = isEditable() && !currentText().isEmpty() ? model_->Seek(currentText()) : -1;
    QComboBox::showPopup();
    if (match >= 0) {
        const QModelIndex index = model_->index(match);
        view()->setCurrentIndex(index);
        view()->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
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
