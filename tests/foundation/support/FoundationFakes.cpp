/*
 * Implements the fakes' longer methods, which write their arguments into public fields for a test
 * to read afterwards. Option and check box indexes address arrays of nine directly, so callers
 * must pass 0 to 8.
 */
#include "FoundationFakes.h"

namespace foundationtest {

FakeMainWindow::FakeMainWindow() {
    for (FakeOption& o : options) {
        o.exists = true;
        o.tag = QStringLiteral("TRUE");
    }
    options[0].checked = true;
}

void FakeMainWindow::SetAccountTexts(const QString& u, const QString& p, const QString& o) {
    userkey = u;
    password = p;
    originator = o;
}

void FakeMainWindow::SetLanguageMenuChecked(int item, bool checked) {
    languageMenuChecked[item] = checked;
}

void FakeMainWindow::SetSMSTypeOptionChecked(int index, bool checked) {
    // An option group: checking one clears the others.
    if (checked) {
        // Clearing has to come before the assignment below, or the new option would be cleared
        // too. Unchecking skips the loop, so the group can end with none checked.
        for (FakeOption& o : options) o.checked = false;
    }
    options[index].checked = checked;
}

// Leaves checked and enabled alone, so moving an option does not change the selection.
void FakeMainWindow::PlaceSMSTypeOption(int index, const QString& tag, int left, int top, int width, bool visible) {
    FakeOption& o = options[index];
    o.exists = true;
    o.tag = tag;
    o.left = left;
    o.top = top;
    o.width = width;
    o.visible = visible;
}

void FakeMainWindow::SetProductPicture(bool visible, int left, int top) {
    pictureSet = true;
    pictureVisible = visible;
    pictureLeft = left;
    pictureTop = top;
}

int FakeMainWindow::CheckedOption() const {
    for (int i = 0; i < 9; ++i) {
        if (options[i].checked) return i;
    }
    return -1;
}

void FakeSettingsDialog::PlaceSMSTypeCheckBox(int index, int left, int top, int width) {
    Box& b = boxes[index];
    b.exists = true;
    b.left = left;
    b.top = top;
    // A negative width means keep the present one, 3000 unless an earlier call changed it.
    if (width >= 0) b.width = width;
}

}  // namespace foundationtest
