// The job info tab on a fixture database: the remark lists, the defaults stored for the next
// start, the notification number picked or unlocked, and the originator check opened from the
// Account menu and from the general settings dialog.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include "MainWindowTestSupport.h"
#include "db/Transaction.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmPhonebookSearch.h"
#include "mainwindow/frmSMSVantor.h"
#include "mainwindow/frmSettings.h"
#include "sending/DeferredDelivery.h"
#include "sending/frmOriginatorCheck.h"
#include "ui/FlexGrid.h"
#include "ui/FormRegistry.h"
#include "ui/LazyComboBox.h"
#include "ui/LazyValueListModel.h"
#include "ui/ScriptedPromptService.h"

using namespace client;

namespace {

// Each test writes its rows and settings through folder first and then calls Load(), because the
// window takes its start values from that database. A later start is played by dropping the
// window, replacing state and calling Load() again.
class JobInfoTab : public ::testing::Test {
protected:
    void SetUp() override { mwtest::EnsureApplication(); }
    // The hook is set through a free function and outlives the test, while the lambdas given to it
    // capture the test's locals by reference. Clearing it here keeps a later test from calling
    // into variables that are gone.
    void TearDown() override { ui::SetModalHook({}); }
    void Load() {
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
    }
    // Reads the stored text straight from the Settings table, so a check sees what was saved and
    // not what a widget still shows.
    QString Setting(const QString& key) {
        return state.CurrentDatabase.Scalar("select SettingValue from Settings where SettingType = ?", {key})
            .toString();
    }

    // The callback turns what the service reports into a non-fatal failure, so the test runs on
    // and its later checks still report.
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    ClientState state;
    // Declared last and so destroyed first, while the state, the folder and the prompts it was
    // built with still exist.
    std::unique_ptr<frmSMSVantor> window;
};

}  // namespace

TEST_F(JobInfoTab, RemarkListsOfferEveryEarlierValueAnEmptyOneIncluded) {
    {
        db::Database d = folder.Open();
        // Four rows make three list entries: 'Spring' is stored twice but offered once, and the
        // NULL comes out as the empty text, sorted ahead of 'Autumn'.
        d.Execute("INSERT INTO Jobs (JobRemarksField02) VALUES ('Spring'), (NULL), ('Autumn'), ('Spring')");
    }
    Load();
    // The array index is the number of the column, so [2] offers the values of JobRemarksField02.
    ui::LazyComboBox* combo = window->cboJobRemarks[2];
    // Nothing is read until the list is opened; then it holds every value, and the box its text.
    EXPECT_EQ(combo->count(), 0);
    // Set before the list opens, to show that filling the list does not replace what the box
    // holds.
    combo->setEditText("typed");
    combo->showPopup();
    while (combo->ValueModel()->canFetchMore()) combo->ValueModel()->fetchMore();
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, QStringList({"", "Autumn", "Spring"}));
    EXPECT_EQ(combo->currentText(), "typed");
    combo->hidePopup();
}

TEST_F(JobInfoTab, TypingARemarkCompletesItFromAllEarlierValues) {
    {
        // More values than the list reads at first; the one typed lies far beyond them.
        db::Database d = folder.Open();
        // One transaction for all 1200 rows; without it each insert would be committed on its own,
        // which is far slower.
        db::Transaction tx(d);
        // The numbers are padded to four digits, "Centre 0001" to "Centre 1200", so that text
        // order is also number order and the first match of a typed beginning can be foretold.
        for (int i = 1; i <= 1200; ++i)
            d.Execute("INSERT INTO Jobs (JobRemarksField03) VALUES (?)",
                      {QStringLiteral("Centre %1").arg(i, 4, 10, QChar('0'))});
        tx.Commit();
    }
    Load();
    ui::LazyComboBox* combo = window->cboJobRemarks[3];
    window->show();
    window->TabMain->setCurrentIndex(13);
    // The box can only take the focus once its window is shown and its tab page is the current
    // one, hence the order of these steps.
    combo->setFocus();
    QApplication::processEvents();
    // Values 1100 to 1199 all begin with the typed text, whatever the case of the C. The first in
    // order is "Centre 1100", so "00" is added and selected.
    QTest::keyClicks(combo->lineEdit(), "centre 11");
    EXPECT_EQ(combo->currentText(), "centre 1100");  // the typed part as typed, the rest selected
    EXPECT_EQ(combo->lineEdit()->selectedText(), "00");
    // The key replaces the selected "00", which gives "centre 115"; the first value beginning so
    // is "Centre 1150", and a "0" is added.
    QTest::keyClick(combo->lineEdit(), Qt::Key_5);
    EXPECT_EQ(combo->currentText(), "centre 1150");
    // Only the selected "0" goes. Completing again at once would put it back, and the user could
    // never shorten the text.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);  // deleting does not complete again
    EXPECT_EQ(combo->currentText(), "centre 115");
    QTest::keyClicks(combo->lineEdit(), "x");
    EXPECT_EQ(combo->currentText(), "centre 115x");   // nothing begins with it
    EXPECT_EQ(combo->ValueModel()->HeldValues(), 0);  // the list itself read nothing
    // Opened with a text, the list shows the first value that begins with it, and keeps the text.
    combo->setEditText("centre 07");
    combo->showPopup();
    EXPECT_EQ(combo->view()->currentIndex().data().toString(), "Centre 0700");
    EXPECT_EQ(combo->currentText(), "centre 07");
    // The match is the 700th value, yet no more than three pages may be held: the list has to get
    // there without keeping all the values before it.
    EXPECT_LE(combo->ValueModel()->HeldValues(), 3 * combo->ValueModel()->PageSize());
    // Closing without a choice must not put the highlighted "Centre 0700" into the box.
    combo->hidePopup();
    EXPECT_EQ(combo->currentText(), "centre 07");
}

// A remark longer than its box or the open list shows whole as a tool tip, and the box shows its
// start; short ones need no tip. More values than the list reads at first.
TEST_F(JobInfoTab, ALongRemarkShowsWholeAsAToolTipAndTheBoxShowsItsStart) {
    // Begins with "A" and so sorts before the "C" values added below, which makes it row 0 of the
    // list.
    const QString remark = "Abteilung Kundenbetreuung Nord, Projekt Fruehjahrsaktion 2027, Rueckfragen an Frau Berg";
    {
        db::Database d = folder.Open();
        db::Transaction tx(d);
        d.Execute("INSERT INTO Jobs (JobRemarksField01) VALUES (?)", {remark});
        for (int i = 1; i <= 700; ++i)
            d.Execute("INSERT INTO Jobs (JobRemarksField01) VALUES (?)",
                      {QStringLiteral("C%1").arg(i, 4, 10, QChar('0'))});
        tx.Commit();
    }
    Load();
    window->show();
    window->TabMain->setCurrentIndex(frmSMSVantor::TabJobinfo);
    ui::LazyComboBox* combo = window->cboJobRemarks[1];
    window->cmdSaveCurrentJobRemarksAsDefault->setFocus();  // the remark is set, not typed
    QApplication::processEvents();
    // Sends the tool tip event straight to the widget, so the test needs no mouse pointer and no
    // hover delay. The result is the text of the tip on show, or an empty string when there is
    // none.
    const auto toolTipAt = [](QWidget* widget, QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };

    combo->setEditText(remark);
    // A line edit scrolls to keep its cursor in view, so a cursor at 0 is what makes the start of
    // a long text visible.
    EXPECT_EQ(combo->lineEdit()->cursorPosition(), 0);
    EXPECT_EQ(combo->TextToolTip(), remark);
    EXPECT_EQ(toolTipAt(combo->lineEdit(), combo->lineEdit()->rect().center()), remark);
    combo->setEditText("C0001");
    EXPECT_EQ(combo->TextToolTip(), QString());

    combo->setEditText(QString());  // the list opens at its start
    combo->showPopup();
    QApplication::processEvents();
    // The long remark, then C0001 ...
    ASSERT_EQ(combo->itemText(0), remark);
    EXPECT_EQ(combo->ItemToolTip(0), remark);
    EXPECT_EQ(combo->ItemToolTip(1), QString());
    QAbstractItemView* list = combo->view();
    // With row 0 scrolled into view, the centre of its rectangle is a point inside the viewport,
    // where the event can find the item.
    list->scrollToTop();
    QApplication::processEvents();
    EXPECT_EQ(toolTipAt(list->viewport(), list->visualRect(combo->model()->index(0, 0)).center()), remark);
    // Pointing at a value that fits takes the tip away.
    toolTipAt(list->viewport(), list->visualRect(combo->model()->index(1, 0)).center());
    // Qt hides a tip by a timer and not at once, so this waits; it returns as soon as the tip is
    // gone, and the minute is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 60000));
    combo->hidePopup();
}

TEST_F(JobInfoTab, SavedDefaultsComeBackAtTheNextStart) {
    Load();
    // Ten characters more than are kept: the checks below expect 50, both in the table and in the
    // box after the restart.
    window->cboJobRemarks[1]->setEditText(QString(60, 'r'));
    window->cboJobRemarks[6]->setEditText("Me");
    window->chkDeliveryNotificationAutomaticDeactivation->setChecked(true);
    window->chkUseOTADeliveryNotifications->setChecked(true);
    window->txtRecipientDeliveryNotification->setText("0041797654321");
    window->chkDeliveryNotificationDelivered->setChecked(true);
    window->chkDeliveryNotificationShowWarning->setChecked(true);
    window->cmdSaveCurrentJobRemarksAsDefault->click();
    EXPECT_TRUE(prompts.Shown().empty());

    EXPECT_EQ(Setting("JobRemarksDefault01"), QString(50, 'r'));
    EXPECT_EQ(Setting("JobRemarksDefault06"), "Me");
    EXPECT_EQ(Setting("OTANotificationSettingsMobilenumber"), "0041797654321");
    EXPECT_EQ(Setting("OTANotificationSettingsUseService"), "TRUE");
    // A box left unticked is stored as "FALSE" and not left out.
    EXPECT_EQ(Setting("OTANotificationSettingsEventBuffered"), "FALSE");
    EXPECT_EQ(Setting("OTANotificationSettingsEventDelivered"), "TRUE");
    EXPECT_EQ(Setting("OTANotificationSettingsEventNotDelivered"), "FALSE");
    EXPECT_EQ(Setting("OTANotificationSettingsAutomaticDeactivation"), "TRUE");
    EXPECT_EQ(Setting("OTANotificationSettingsShowWarning"), "TRUE");

    // The window goes first because it was built on state. With a fresh ClientState, what the
    // second window shows can only come from the database.
    window.reset();
    state = ClientState{};
    Load();
    EXPECT_EQ(window->cboJobRemarks[1]->currentText(), QString(50, 'r'));
    EXPECT_EQ(window->txtRecipientDeliveryNotification->text(), "0041797654321");
    EXPECT_TRUE(window->chkDeliveryNotificationDelivered->isChecked());
    // With automatic deactivation the notifications per message start switched off.
    EXPECT_FALSE(window->chkUseOTADeliveryNotifications->isChecked());
}

TEST_F(JobInfoTab, OriginatorCheckOpensInTheModeOfItsOpener) {
    folder.PutSetting("Originator", "Party");
    Load();
    // What is noted of each originator dialog while it is open; the checks run after the dialogs
    // have been dealt with.
    struct Seen {
        bool senderMode = false;
        QString number;
        QWidget* owner = nullptr;
        bool ownedBySettings = false;
    };
    std::vector<Seen> seen;
    // Runs for each modal form and is entered again from within itself: for the settings dialog it
    // clicks the originator button, and the dialog this opens comes back here and is recorded by
    // the lower half.
    ui::SetModalHook([&](QWidget* form) {
        if (auto* settings = qobject_cast<frmSettings*>(form)) {
            settings->txtOriginator->setText("0041791112233");
            // Must be scripted before the click, since the notice appears during it.
            prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 774)});
            settings->cmdOriginatorCheck->click();
            return;
        }
        auto* dialog = qobject_cast<frmOriginatorCheck*>(form);
        ASSERT_NE(dialog, nullptr);
        QWidget* owner = ui::ModalOwner(form);
        // Whether the owner is the settings dialog is worked out now, as that dialog may no longer
        // exist when the checks run, and its pointer could not be used then.
        seen.push_back({dialog->mbUnlockOriginator, dialog->txtStep3Originator->text(), owner,
                        qobject_cast<frmSettings*>(owner) != nullptr});
    });

    // Account / Originators: sender mode, after the notice, with the window's sender number.
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 774)});
    window->mnuOriginators->trigger();
    prompts.VerifyAllShown();
    // The hidden unlock button of the notification number: notification mode, no notice.
    window->chkUseOTADeliveryNotifications->setChecked(true);
    window->txtRecipientDeliveryNotification->setText("0041797654321");
    window->cmdUnlockNotificationRecipient->click();
    // The settings dialog's originator button: sender mode with the dialog's number, over it.
    window->mnuGeneralSettings->trigger();
    prompts.VerifyAllShown();

    // A fatal check, so that the indexing below cannot run past the end when a dialog did not
    // open.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].senderMode);
    EXPECT_EQ(seen[0].number, "Party");
    EXPECT_EQ(seen[0].owner, window.get());
    EXPECT_FALSE(seen[1].senderMode);
    EXPECT_EQ(seen[1].number, "0041797654321");
    EXPECT_EQ(seen[1].owner, window.get());
    EXPECT_TRUE(seen[2].senderMode);
    EXPECT_EQ(seen[2].number, "0041791112233");
    EXPECT_TRUE(seen[2].ownedBySettings);
}

TEST_F(JobInfoTab, NotificationNumberIsPickedFromThePhonebook) {
    {
        db::Database d = folder.Open();
        d.Execute("INSERT INTO Phonebook (sName, sNumber) VALUES ('Anna', '0041790000001'), ('Bert', '0041790000002')");
    }
    Load();
    window->chkUseOTADeliveryNotifications->setChecked(true);
    window->txtRecipientDeliveryNotification->setText("Bert");
    ui::SetModalHook([&](QWidget* form) {
        auto* dialog = qobject_cast<frmPhonebookSearch*>(form);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->txtPhonebookSearch->text(), "Bert");
        // Two rows are the heading and one match: the text taken over from the field has already
        // narrowed the list to Bert, who is therefore row 1.
        ASSERT_EQ(dialog->grdPhonebookSearch->Rows(), 2);
        dialog->grdPhonebookSearch->SetRow(1);
        dialog->grdPhonebookSearch->SetRowSel(1);
        dialog->cmdOk->click();
    });
    window->cmdSelectRecipientDeliveryNotification->click();
    // The name that served as the search text is replaced by the number of the chosen entry.
    EXPECT_EQ(window->txtRecipientDeliveryNotification->text(), "0041790000002");
}

TEST_F(JobInfoTab, SummaryLabelsShowByTheSchedule) {
    Load();
    // One recipient, which gives the "1" in the recipient captions of all three cases.
    window->AppendRecipientRow("Anna", "0041790000001");
    window->show();
    window->TabMain->setCurrentIndex(frmSMSVantor::TabJobinfo);
    QWidget* jobInfoPage = window->TabMain->widget(frmSMSVantor::TabJobinfo);
    const QString start = FormatDateText(CurrentLocalDateTime() + 1);

    // Both arrays have an unused entry 0, so that an index is the same as the label's number.
    struct Case {
        const char* what;
        bool deferred;
        bool single;
        std::array<bool, 9> shown;  // 1..8
        std::array<const char*, 9> captionStarts;
    };
    const Case cases[] = {
        {"immediate",
         false,
         true,
         {false, true, true, true, true, true, false, false, false},
         {"", "Jobdate: ", "Number of Recipients: 1", "Number of Messages: 1", "SMS Type: Text SMS",
          "Sending Type: Immediately", "", "", ""}},
        {"single deferred",
         true,
         true,
         {false, true, true, true, true, true, true, false, false},
         {"", "Jobdate: ", "Number of Recipients: 1", "Number of Messages: 1", "SMS Type: Text SMS",
          "Sending Type: One time, Deferred Delivery", "Delivery Date: ", "", ""}},
        {"periodic",
         true,
         false,
         {false, true, true, true, true, true, true, true, true},
         {"", "Jobdate: ", "Number of Recipients: 1", "Number of Messages: 3", "SMS Type: Text SMS",
          "Sending Type: Periodic", "Starting Date: ", "Ending Date: ", "Waiting time between messages: 2 Hours"}},
    };
    // Each schedule after each other one, so that showing and hiding are both seen.
    for (int index : {0, 2, 0, 1, 2, 1, 0}) {
        // The order 0, 2, 0, 1, 2, 1, 0 passes through all six changes from one schedule to
        // another: 0-2, 2-0, 0-1, 1-2, 2-1 and 1-0.
        const Case& c = cases[index];
        SCOPED_TRACE(c.what);
        auto& s = state.DeferredDeliverySettings;
        s.UseDeferredDeliveryTime = c.deferred;
        s.SingleSMS = c.single;
        s.PeriodicSMS = !c.single;
        s.SingleSMSDeliveryTime = s.PeriodicSMSStartingDate = start;
        // Set for every case, though only the periodic one may use it: there the caption says 3
        // messages, while the other two must still say 1. The waiting time and period likewise
        // show only there, as "2 Hours".
        s.NumberOfMessages = "3";
        s.WaitingTime = "2";
        s.WaitingPeriod = 2;
        window->UpdateCurrentJobPreview(kLanguageEnglish);
        // Lets the layout place labels that have just been shown or hidden before their visible
        // area is checked.
        QCoreApplication::processEvents();
        for (int n = 1; n <= 8; ++n) {
            QLabel* label = window->lblAutoGeneratedRemarks[n];
            EXPECT_EQ(label->parentWidget(), window->fraAdditionalInformation) << n;
            EXPECT_TRUE(window->fraAdditionalInformation->isAncestorOf(label)) << n;
            EXPECT_TRUE(jobInfoPage->isAncestorOf(label)) << n;
            EXPECT_EQ(label->isVisible(), c.shown[n]) << n;
            if (c.shown[n]) {
                EXPECT_TRUE(label->text().startsWith(QString(c.captionStarts[n]))) << label->text().toStdString();
                // isVisible() is also true for a label that is clipped away entirely; a region
                // that is not empty shows that some of it can really be seen.
                EXPECT_FALSE(label->visibleRegion().isEmpty()) << n;
            }
        }
    }
}
