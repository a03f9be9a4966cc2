#pragma once
// A drop-down list (the user picks an entry) over a LazyValueListModel: opening the list reads
// its first page, scrolling reads on at either end, and typing while the list has the focus
// (open or closed) selects the first entry that begins with the typed text, found by the
// model's reader when the list is not all held. Typing that pauses for a moment is searched
// once, not per key. Stepping through the closed list (the arrow and page keys, the wheel) goes
// on past the values held, and Home and End (closed or open) lead to the list's own first and
// last entries, read for the purpose.
// Editable (setEditable(true) before SetValueModel), it is a text box with such a list: typing
// edits the text, which is completed inline with the first value that begins with it (read at
// the typed prefix only), and opening the list keeps the text.
// A value too long for the list or for the box shows whole as the tool tip of its entry or of
// the box.
//
//   auto* list = new ui::LazyComboBox(this);
//   list->SetValueModel(new ui::LazyValueListModel(reader));
//   list->Search(QStringLiteral("0049170"));   // what typing does
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include "ui/LazyValueListModel.h"

namespace ui {

class LazyComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit LazyComboBox(QWidget* parent = nullptr);

    // Uses the model (the list takes it over as its child).
    void SetValueModel(LazyValueListModel* model);
    LazyValueListModel* ValueModel() const { return model_; }

    void showPopup() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Selects the first entry that begins with the text (fixed entries first); false, with the
    // selection left as it is, when none does.
    bool Search(const QString& text);
    // The whole text of an entry of the open list that is shown cut, else the empty text.
    QString ItemToolTip(int row) const;
    // The whole text of the box when it shows only part of it, else the empty text.
    QString TextToolTip() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    // A key that steps through the closed list; true when the step has been made here.
    bool StepKey(const QKeyEvent& key);
    // One step down (+1) or up (-1) of the closed list: the entry it leads to is read first.
    // True when the step has been made here (the window moved to the list's start).
    bool Step(int direction);
    // Home (false) or End (true): when the window does not hold that end of the list, it moves
    // there and the entry at the end becomes the current one; false when it holds it already.
    bool ToListEnd(bool last);
    // Chooses the entry as a step of the user's does (activated, textActivated).
    void StepTo(int row);
    void KeyboardSearch(const QString& text);
    void ScrolledTo(int value);
    // Editable: completes the text just typed with the first value that begins with it.
    void CompleteTypedText();

    LazyValueListModel* model_ = nullptr;
    QTimer searchTimer_;
    QElapsedTimer lastKey_;
    QString typed_;
    bool searching_ = false;
    bool completeNext_ = false;  // the key just pressed typed a character (not Backspace or Delete)
    QString keptText_;           // editable: the text while the list's model changes
    bool keptSignals_ = false;
};

}  // namespace ui
