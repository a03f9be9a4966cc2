/*
 * Runs the form helpers on real Qt widgets built in each test: fonts, captions, type names, column
 * widths, centring, combo selection, control lookup and the cursor of one-line boxes. The helpers
 * recognise several controls by object name, so the forms and controls carry the names those rules
 * expect. The fixture supplies a client state with two clearly different fonts, and a derived
 * fixture adds a settings store on a temporary database. The application object has to exist
 * before any widget is made.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

#include "DbFixtures.h"
#include "foundation/ClientState.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "support/UiTestSupport.h"
#include "ui/FlexGrid.h"
#include "ui/Twips.h"

namespace {

using client::FontSettings;

class FormHelpersTest : public ::testing::Test {
protected:
    // The two fonts differ in family, size, bold and italic, so any one of these shows which was
    // applied. The user's font starts switched off by its first field.
    void SetUp() override {
        uitest::EnsureGuiApplication();
        state.DefaultFont = FontSettings{false, "DejaVu Sans", 8.25, false, false};
        state.UserFont = FontSettings{false, "Liberation Serif", 9, true, true};
    }

    // The parent owns the new widget and deletes it, so tests keep only a plain pointer. The
    // object name is what the helpers have to go by.
    template <typename W>
    W* Add(QWidget& parent, const char* name) {
        auto* w = new W(&parent);
        w->setObjectName(name);
        return w;
    }

    client::ClientState state;
};

TEST_F(FormHelpersTest, TheDefaultFontIsUsedUnlessTheUserChoseOne) {
    QWidget form;
    form.setObjectName("frmSendLog");
    auto* button = Add<QPushButton>(form, "cmdClose");
    auto* grid = Add<ui::FlexGrid>(form, "grdSendLog");
    auto* bar = Add<QScrollBar>(form, "scrlHorizontal");
    // Taken before any font is applied, as the value the scroll bar has to keep through both
    // calls.
    const QString barFamily = bar->font().family();

    client::ApplyFontSettings(state, form);  // SpecificFontUsed false: the stored font is ignored
    EXPECT_EQ(form.font().family(), "DejaVu Sans");
    EXPECT_DOUBLE_EQ(button->font().pointSizeF(), 8.25);
    EXPECT_FALSE(button->font().bold());
    EXPECT_EQ(grid->font().family(), "DejaVu Sans");
    EXPECT_EQ(bar->font().family(), barFamily);

    // Only the switch changes; the font itself was in the state all along, and the same form has
    // to take it on a second call.
    state.UserFont.SpecificFontUsed = true;
    client::ApplyFontSettings(state, form);
    EXPECT_EQ(button->font().family(), "Liberation Serif");
    EXPECT_TRUE(button->font().bold());
    EXPECT_TRUE(button->font().italic());
    EXPECT_DOUBLE_EQ(grid->font().pointSizeF(), 9);
    EXPECT_EQ(bar->font().family(), barFamily);              // scroll bars keep theirs
    EXPECT_EQ(state.UserFont.FontName, "Liberation Serif");  // the record is not changed
}

TEST_F(FormHelpersTest, TheMainWindowKeepsItsSendButtonBoldAndEnlargesTheUnicodeBox) {
    QWidget form;
    form.setObjectName("frmSMSVantor");
    auto* send = Add<QPushButton>(form, "cmdSend");
    auto* unicode = Add<QTextEdit>(form, "txtUnicode");
    auto* sms = Add<QLineEdit>(form, "txtSMS");
    QFont unicodeFont("Noto Sans");
    // The box gets a font of its own, so the checks can tell that its family stays while its size
    // is replaced.
    unicodeFont.setPointSizeF(8);
    unicode->setFont(unicodeFont);

    // The unicode box gets one and a half times the user's size without the fraction: 9 gives 13.5
    // and so 13, and 10 gives 15 below. Bold is off here, yet the send button has to be bold.
    state.UserFont = FontSettings{true, "Liberation Serif", 9, false, false};
    client::ApplyFontSettings(state, form);
    EXPECT_TRUE(send->font().bold());
    EXPECT_EQ(send->font().family(), "Liberation Serif");
    EXPECT_DOUBLE_EQ(unicode->font().pointSizeF(), 13);  // 13.5 cut to 13
    EXPECT_EQ(unicode->font().family(), "Noto Sans");
    EXPECT_FALSE(sms->font().bold());

    // The second call starts from a box already at 13 points. A result of 15 shows that the size
    // is worked out from the user's font and does not grow from call to call.
    state.UserFont.FontSize = 10;
    client::ApplyFontSettings(state, form);
    EXPECT_DOUBLE_EQ(unicode->font().pointSizeF(), 15);

    // A send button of another window is not special.
    QWidget other;
    other.setObjectName("frmOther");
    auto* otherSend = Add<QPushButton>(other, "cmdSend");
    client::ApplyFontSettings(state, other);
    EXPECT_FALSE(otherSend->font().bold());
}

TEST_F(FormHelpersTest, PicturesKeepTheirFontAndOnlyTheFormChanges) {
    QWidget form;
    form.setObjectName("frmPictures");
    auto* image = Add<QLabel>(form, "imgPreview");
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    // One label holds a pixmap and the other holds none; both have to keep their font while the
    // form around them changes.
    image->setPixmap(pixmap);
    auto* picture = Add<QLabel>(form, "picContainer");
    const QFont before = image->font();
    state.UserFont.SpecificFontUsed = true;
    client::ApplyFontSettings(state, form);
    EXPECT_EQ(form.font().family(), "Liberation Serif");
    EXPECT_EQ(image->font().family(), before.family());
    EXPECT_EQ(picture->font().family(), before.family());
    EXPECT_DOUBLE_EQ(picture->font().pointSizeF(), before.pointSizeF());
}

TEST(CleanFieldCaptionTest, KeepsTheCaptionSetAndTheLength) {
    // Each character outside the allowed set becomes one space, so "A&B." turns into "A B " and
    // the length stays 4. German umlauts, brackets, slash and digits stay, but ß and é are
    // replaced.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"Vorname", "Vorname"},
        {"Anrede:", "Anrede "},
        {"A&B.", "A B "},
        {"x-y_z'", "x y z "},
        {QString::fromUtf8("Straße"), QString::fromUtf8("Stra e")},
        {QString::fromUtf8("Café"), QString::fromUtf8("Caf ")},
        {QString::fromUtf8("Größe (Ä/Ö/Ü) 42"), QString::fromUtf8("Grö e (Ä/Ö/Ü) 42")},
        {"   ", "   "},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(client::CleanFieldCaption(in), out) << in.toStdString();
        EXPECT_EQ(client::CleanFieldCaption(in).size(), in.size());
    }
}

// Uses a small table of its own, so the expected names don't depend on the program's texts. The
// German names have the English numbers plus 5000.
TEST(GetSMSTypeFromNameTest, EnglishThenGermanNamesExactly) {
    client::LanguageTextTable table;
    table.AddFromText(
        "161\tText SMS\n162\tOperatorlogo\n163\tGrouplogo\n164\tRingtone\n165\tPicturemessage\n166\tVCard\n"
        "167\tBinarydata\n478\tWAP Push Picture\n480\tUnicode Text SMS\n"
        "5161\tText SMS\n5162\tBetreiberlogo\n5163\tGruppenlogo\n5164\tRingtone\n5165\tBildnachricht\n"
        "5166\tVCard\n5167\tBinaerdaten\n5478\tWAP Push Bild\n5480\tUnicode SMS\n");
    client::InstallProgramTextTable(table);
    // The result is the type's number, which does not follow the order of the text numbers: 480
    // gives 7, 478 gives 8 and 167 gives 9.
    EXPECT_EQ(client::GetSMSTypeFromName("Betreiberlogo"), 2);
    EXPECT_EQ(client::GetSMSTypeFromName("Ringtone"), 4);
    EXPECT_EQ(client::GetSMSTypeFromName("Unicode Text SMS"), 7);
    EXPECT_EQ(client::GetSMSTypeFromName("WAP Push Bild"), 8);
    EXPECT_EQ(client::GetSMSTypeFromName("Binarydata"), 9);
    // Case counts, so this is an unknown name and gives 0. An empty name is a case of its own and
    // gives 10.
    EXPECT_EQ(client::GetSMSTypeFromName("text sms"), 0);
    EXPECT_EQ(client::GetSMSTypeFromName(""), 10);
    // The installed table serves the whole process, so the program's own is loaded again for the
    // tests that follow.
    client::ReloadProgramTextTable();
}

// The database is declared before the store, because the store's initializer already opens it.
class ColWidthResetTest : public FormHelpersTest {
protected:
    // The default of -1 can't be a width, so it marks a key that was never written.
    double Stored(const QString& key) { return store.GetNumber(key, -1); }
    dbtest::TempDatabase tmp;
    client::SettingsStore store{tmp.Open()};
};

TEST_F(ColWidthResetTest, EveryPositionGetsTheSameShareOfTheScreen) {
    // The share is the width divided by the visible columns, less 3 percent: 15360 / 10 = 1536,
    // times 0.97 is 1489.92.
    EXPECT_DOUBLE_EQ(client::ColWidthShare(15360, 10), 1489.92);
    EXPECT_NEAR(client::ColWidthShare(15360, 18), 827.7333333, 1e-6);

    for (int n = 1; n <= 18; ++n) state.SendLogFieldEnabled[n] = n > 2;  // 16 of 18, the ID among the hidden
    client::ResetColWidthSettingsSendLog(state, store);
    const double share = ui::ScreenWidthTwips() / 16 * 0.97;
    // The flags count from 1 and the positions from 0. All 18 positions get a width, the two
    // hidden ones too, but the share is worked out from the 16 visible columns.
    for (int position = 0; position <= 17; ++position) {
        EXPECT_NEAR(Stored(client::SettingKey("ColWidthSendLog", position)), share, 1e-9) << position;
    }
    // The first key past the range stays unwritten, and the job list's keys are not touched by the
    // send log's reset.
    EXPECT_EQ(Stored("ColWidthSendLog18"), -1);
    EXPECT_EQ(Stored("ColWidthJobs00"), -1);

    for (int n = 1; n <= 16; ++n) state.JobLogFieldEnabled[n] = n <= 10;
    client::ResetColWidthSettingsJobs(state, store);
    for (int position = 0; position <= 15; ++position) {
        EXPECT_NEAR(Stored(client::SettingKey("ColWidthJobs", position)), ui::ScreenWidthTwips() / 10 * 0.97, 1e-9);
    }
    EXPECT_EQ(Stored("ColWidthJobs16"), -1);
}

// With no visible column there is nothing to divide by, so the reset must write nothing: the
// stored 1234 stays and the other positions remain without a key.
TEST_F(ColWidthResetTest, NoVisibleColumnLeavesTheStoredWidths) {
    store.PutNumber("ColWidthSendLog03", 1234);
    client::ResetColWidthSettingsSendLog(state, store);  // all flags false
    EXPECT_EQ(Stored("ColWidthSendLog03"), 1234);
    EXPECT_EQ(Stored("ColWidthSendLog00"), -1);
}

TEST_F(FormHelpersTest, CenterFormUsesTheScreenAndLeavesMaximizedForms) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget form;
    form.resize(200, 100);
    client::CenterForm(form);
    EXPECT_EQ(form.frameGeometry().left(), screen.left() + (screen.width() - 200) / 2);
    EXPECT_EQ(form.frameGeometry().top(), screen.top() + (screen.height() - 100) / 2);
    QWidget large;
    // A form larger than the screen is still centred and so starts outside it: 200 wider gives 100
    // to the left, 100 higher gives 50 above.
    large.resize(screen.width() + 200, screen.height() + 100);
    client::CenterForm(large);
    EXPECT_EQ(large.frameGeometry().left(), screen.left() - 100);
    EXPECT_EQ(large.frameGeometry().top(), screen.top() - 50);
    QWidget maximized;
    maximized.move(7, 9);
    // The state is set without showing the window, so its position is still the 7, 9 given before
    // and any move would be seen.
    maximized.setWindowState(Qt::WindowMaximized);
    client::CenterForm(maximized);
    EXPECT_EQ(maximized.pos(), QPoint(7, 9));
}

TEST_F(FormHelpersTest, ComboEntriesByTextAndByItemData) {
    QComboBox list;  // a list-only box
    list.addItem("<No Filter>", -10000);
    // Item data 0 and 1 each occur twice, so a search by data has to settle which entry it takes.
    list.addItem("", 0);
    list.addItem("Delivered", 0);
    list.addItem("Buffered", 1);
    list.addItem("Again", 1);
    list.setCurrentIndex(0);
    client::SelectComboEntryByText(list, "buffered");
    EXPECT_EQ(list.currentIndex(), 3);
    // A text without an entry leaves the selection where it was and does not clear it.
    client::SelectComboEntryByText(list, "no such entry");
    EXPECT_EQ(list.currentIndex(), 3);
    // An empty text looks for an entry with an empty text, here index 1. The next box has none,
    // and its selection stays.
    client::SelectComboEntryByText(list, "");
    EXPECT_EQ(list.currentIndex(), 1);
    client::SelectComboEntryByItemData(list, 1);
    EXPECT_EQ(list.currentIndex(), 3);  // the first of two
    client::SelectComboEntryByItemData(list, 77);
    EXPECT_EQ(list.currentIndex(), 3);
    client::SelectComboEntryByItemData(list, -10000);
    EXPECT_EQ(list.currentIndex(), 0);

    QComboBox noEmpty;
    noEmpty.addItems({"a", "b"});
    noEmpty.setCurrentIndex(1);
    client::SelectComboEntryByText(noEmpty, "");
    EXPECT_EQ(noEmpty.currentIndex(), 1);

    QComboBox editable;
    editable.setEditable(true);
    editable.addItems({"x"});
    // An editable box takes the text even when no entry has it.
    client::SelectComboEntryByText(editable, "typed");
    EXPECT_EQ(editable.currentText(), "typed");
}

TEST_F(FormHelpersTest, ControlExistsForLoadedArrayElements) {
    QWidget form;
    Add<QPushButton>(form, "optSMSType_0");
    Add<QPushButton>(form, "optSMSType_1");
    EXPECT_TRUE(client::ControlExists(form, "optSMSType_1"));
    EXPECT_FALSE(client::ControlExists(form, "optSMSType_2"));
    // An array element is looked up under its name, an underscore and its index, and the result
    // can be given to ControlExists even when there is no such element.
    EXPECT_TRUE(client::ControlExists(client::ControlArrayElement(form, "optSMSType", 0)));
    EXPECT_FALSE(client::ControlExists(client::ControlArrayElement(form, "optSMSType", 9)));
}

// A text put into a one-line box by code shows from its start, also when the box already holds
// that text (QLineEdit::setText then changes no text but still moves the cursor to the end), in
// a plain box and in an editable combo box. A box with the focus, one that was typed into and a
// selection are left as they are.
TEST_F(FormHelpersTest, ABoxSetByCodeShowsItsStartAlsoWhenItsTextStaysTheSame) {
    QWidget form;
    auto* box = Add<QLineEdit>(form, "txtNumber");
    auto* combo = Add<QComboBox>(form, "cboName");
    combo->setEditable(true);
    // Called once, before any text is set, and has to act on every later setText. The combo box is
    // made editable first, since it has no line edit before that.
    client::ShowTextsFromTheirStart(form);
    const QString text = "00491700000000590 and more";
    for (QLineEdit* edit : {box, combo->lineEdit()}) {
        SCOPED_TRACE(edit->parentWidget() == combo ? "combo" : "box");
        edit->setText(text);
        EXPECT_EQ(edit->cursorPosition(), 0);
        edit->setText(text);  // the same text again
        EXPECT_EQ(edit->cursorPosition(), 0);
        // Selecting everything moves the cursor to the end. Setting the text then has to drop the
        // selection and show the start again.
        edit->selectAll();
        EXPECT_EQ(edit->selectedText(), text);
        edit->setText(text);
        EXPECT_EQ(edit->cursorPosition(), 0);
        EXPECT_FALSE(edit->hasSelectedText());
    }
    combo->setEditText(text);
    EXPECT_EQ(combo->lineEdit()->cursorPosition(), 0);
    // Typed into: the cursor stays where the keys put it.
    const auto key = [box](int code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(box, &press);
    };
    key(Qt::Key_X, "x");
    EXPECT_TRUE(box->isModified());
    // The End key puts the cursor behind the last character, and it must not be pulled back to 0
    // now that the box counts as modified.
    key(Qt::Key_End, {});
    EXPECT_EQ(box->cursorPosition(), box->text().size());
}

}  // namespace
