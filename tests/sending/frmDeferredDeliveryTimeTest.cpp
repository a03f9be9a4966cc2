// The deferred delivery dialog on the offscreen platform, with a fixed clock and every prompt
// scripted (the dialog shows none).
#include "sending/frmDeferredDeliveryTime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <memory>
#include <vector>

#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LineListView.h"
#include "foundation/TabOrder.h"
#include "sending/DeferredDelivery.h"
#include "ui/FormRegistry.h"
#include "ui/Hourglass.h"
#include "ui/ScriptedPromptService.h"
#include "vb/OleDate.h"

namespace client {
namespace {

// Widgets need a QApplication, and a process may have one only, so the first test creates it and
// later ones find it through instance(). QApplication keeps references to argc and argv, which is
// why they are static: as locals they would dangle once this function returns.
void EnsureApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "frmDeferredDeliveryTimeTest";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Builds an OLE date, where the whole part counts days and the fraction is the time of day, so one
// second is 1/86400.
double D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return vb::ToOleDate(vb::CivilDateTime{y, mo, d, h, mi, s});
}

// The preview line expected for message i of a periodic series, counted from 1. The line of a
// single delivery has no number, so those tests build their text themselves.
QString Line(int i, double t) {
    return QStringLiteral("Message %1 scheduled for ").arg(i) + FormatDisplayDate(t);
}

// Gives each test its own settings record, a clock that stands still until the test moves it, and
// a log of the refresh calls. A test normally changes the record first, then calls Open, works the
// controls and reads the preview or the record.
class frmDeferredDeliveryTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // The handler turns a message it is given into a test failure, so an unexpected prompt is
        // reported.
        prompts =
            std::make_unique<ui::ScriptedPromptService>([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        state.Language = kLanguageEnglish;
        // The record as start-up leaves it, started at the clock's moment.
        DeferredDeliverySettingsRecord& d = state.DeferredDeliverySettings;
        // Single delivery, not deferred, one message, waiting time 1 with unit 2 (hours). The
        // three dates are stored as text and equal the clock, so none of them counts as passed
        // when the dialog opens.
        d.UseDeferredDeliveryTime = false;
        d.SingleSMS = true;
        d.PeriodicSMS = false;
        d.PeriodicSMSTimeMode = 0;
        d.SingleSMSDeliveryTime = d.PeriodicSMSStartingDate = d.PeriodicSMSEndingDate = FormatDateText(now);
        d.NumberOfMessages = QStringLiteral("1");
        d.WaitingTime = QStringLiteral("1");
        d.WaitingPeriod = 2;
    }
    // The dialog goes first, while the things its lambdas use still exist. Left to the destructor,
    // previewRefreshes would be destroyed before the dialog, because it is declared after it.
    void TearDown() override {
        dialog.reset();
        prompts.reset();
    }

    // A periodic schedule of the record in a sending mode.
    void Periodic(int16_t mode, double start, double end, const QString& count, const QString& waiting,
                  int16_t period) {
        // Mode 0 runs from the starting to the ending date, 1 from now to the ending date, and 2
        // from the starting date for a given count. The period is the index in cboWaitingPeriod,
        // such as 0 for seconds, 1 for minutes, 2 for hours and 5 for months. Call this before
        // Open, which loads the record into the controls.
        DeferredDeliverySettingsRecord& d = state.DeferredDeliverySettings;
        d.UseDeferredDeliveryTime = true;
        d.SingleSMS = false;
        d.PeriodicSMS = true;
        d.PeriodicSMSTimeMode = mode;
        d.PeriodicSMSStartingDate = FormatDateText(start);
        d.PeriodicSMSEndingDate = FormatDateText(end);
        d.NumberOfMessages = count;
        d.WaitingTime = waiting;
        d.WaitingPeriod = period;
    }

    // Replaces the dialog of an earlier call, so a reference or pointer from that call must not be
    // used afterwards. The clock lambda reads the member now at each call, which lets a test move
    // time on while the dialog is open.
    frmDeferredDeliveryTime& Open() {
        dialog = std::make_unique<frmDeferredDeliveryTime>(
            state, [this](int16_t language) { previewRefreshes.push_back(language); }, [this] { return now; });
        return *dialog;
    }

    // Collects the whole preview as text, so a test can compare number, order and wording of the
    // lines at once.
    QStringList Lines() const {
        QStringList lines;
        for (int i = 0; i < dialog->lstSchedulingPreview->Count(); ++i)
            lines << dialog->lstSchedulingPreview->LineText(i);
        return lines;
    }
    // The moment is split over a date and a time control; PickerValue joins both into one OLE date
    // that can be compared with D.
    double Start() const {
        return frmDeferredDeliveryTime::PickerValue(*dialog->dtPeriodicSMSStartingTimeDate,
                                                    *dialog->dtPeriodicSMSStartingTimeTime);
    }
    double End() const {
        return frmDeferredDeliveryTime::PickerValue(*dialog->dtPeriodicSMSEndingTimeDate,
                                                    *dialog->dtPeriodicSMSEndingTimeTime);
    }
    // Hands the key straight to the box and returns after it is handled, so neither focus nor a
    // visible window is needed and the result can be checked on the next line.
    void Press(QLineEdit* box, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    }

    double now = D(2024, 5, 6, 9, 0, 0);
    ClientState state;
    std::unique_ptr<ui::ScriptedPromptService> prompts;
    std::unique_ptr<frmDeferredDeliveryTime> dialog;
    // One entry for each refresh of the job preview, holding the language passed. Its size tells
    // whether and how often the dialog asked for one.
    std::vector<int16_t> previewRefreshes;
    // The one line that replaces the whole preview when the schedule cannot be used.
    const QString invalid = QStringLiteral("Invalid settings, please check your input");
};

TEST_F(frmDeferredDeliveryTimeTest, OpensWithTheDefaultsDisabledAndOkSavesThemNotDeferred) {
    frmDeferredDeliveryTime& f = Open();
    EXPECT_EQ(f.objectName(), "frmDeferredDeliveryTime");
    EXPECT_EQ(f.windowTitle(), "Settings Deferred Delivery Time");
    EXPECT_TRUE(ui::IsFormLoaded(&f));
    // Every control of the keyboard order exists under its name, and the order starts with them.
    const QList<QWidget*> listed = ListedTabOrder(f);
    ASSERT_EQ(listed.size(), 20);
    EXPECT_EQ(listed.first(), f.chkUseDeferredDeliveryTime);
    // Looks at Qt's real focus chain, since a correct list alone would not prove that the Tab key
    // follows it.
    EXPECT_EQ(listed.first()->nextInFocusChain(), f.optSingleSMS);
    EXPECT_EQ(f.lblEndingDate->text(), "Ending Date");
    EXPECT_EQ(f.cboPeriodicSMSTimeMode->count(), 3);
    EXPECT_EQ(f.cboPeriodicSMSTimeMode->itemText(2), "Only specify Starting Date");
    ASSERT_EQ(f.cboWaitingPeriod->count(), 6);
    EXPECT_EQ(f.cboWaitingPeriod->itemText(4), "Weeks");
    EXPECT_EQ(f.cboWaitingPeriod->currentIndex(), 2);  // the stored unit, hours
    EXPECT_FALSE(f.chkUseDeferredDeliveryTime->isChecked());
    EXPECT_TRUE(f.optSingleSMS->isChecked());

    EXPECT_TRUE(f.chkUseDeferredDeliveryTime->isEnabled());
    EXPECT_TRUE(f.cmdOk->isEnabled());
    EXPECT_TRUE(f.cmdCancel->isEnabled());
    // With the check box off, just that box, Ok and Cancel react. The name is printed because the
    // loop would otherwise not tell which control failed.
    for (QWidget* w : std::initializer_list<QWidget*>{
             f.optSingleSMS, f.optPeriodicSMS, f.fraSingleSMS, f.dtSingleSMSDeferredDeliveryTimeDate,
             f.dtSingleSMSDeferredDeliveryTimeTime, f.fraPeriodicSMS, f.cboPeriodicSMSTimeMode,
             f.dtPeriodicSMSStartingTimeDate, f.dtPeriodicSMSEndingTimeTime, f.txtNumberOfMessages,
             f.UpDownNumberOfMessages, f.txtWaitingTime, f.UpDownWaitingTime, f.cboWaitingPeriod, f.lblDeliveryDate,
             f.lblWaitingTime, f.fraSchedulingPreview, f.lstSchedulingPreview}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    // A disabled box takes the form's background.
    EXPECT_EQ(f.txtWaitingTime->palette().color(QPalette::Base), f.palette().color(QPalette::Window));
    EXPECT_TRUE(Lines().isEmpty());
    // An empty preview is not an error here: without deferred delivery the settings are still
    // valid.
    EXPECT_TRUE(f.ValidSettings());
    EXPECT_FALSE(ui::HourglassShown());

    // Set after Open and expected unchanged after Ok. Writing back a copy of the record taken when
    // the dialog opened would lose the 7.
    state.DeferredDeliverySettings.ReleaseVersionReserved = 7;
    f.cmdOk->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    const DeferredDeliverySettingsRecord& d = state.DeferredDeliverySettings;
    EXPECT_FALSE(d.UseDeferredDeliveryTime);
    EXPECT_TRUE(d.SingleSMS);
    EXPECT_FALSE(d.PeriodicSMS);
    EXPECT_EQ(d.SingleSMSDeliveryTime, FormatDateText(now));
    EXPECT_EQ(d.PeriodicSMSEndingDate, FormatDateText(now));
    EXPECT_EQ(d.NumberOfMessages, "1");
    EXPECT_EQ(d.WaitingTime, "1");
    EXPECT_EQ(d.WaitingPeriod, 2);
    EXPECT_EQ(d.ReleaseVersionReserved, 7);
    // Ok asks for exactly one refresh, in the language of the state.
    EXPECT_EQ(previewRefreshes, std::vector<int16_t>{kLanguageEnglish});
}

TEST_F(frmDeferredDeliveryTimeTest, GermanCaptionsAndAnEmptyRecordLoadWithoutFault) {
    state.Language = kLanguageGerman;
    state.DeferredDeliverySettings = {};  // before start-up: no dates, no numbers, no option
    frmDeferredDeliveryTime& f = Open();
    EXPECT_EQ(f.chkUseDeferredDeliveryTime->text(), GetLanguageText(kLanguageGerman, 12));
    EXPECT_EQ(f.cboWaitingPeriod->itemText(3), GetLanguageText(kLanguageGerman, 190));
    // The record names neither kind of delivery, and loading must not choose one by itself.
    EXPECT_FALSE(f.optSingleSMS->isChecked());
    EXPECT_FALSE(f.optPeriodicSMS->isChecked());
    EXPECT_EQ(f.cboWaitingPeriod->currentIndex(), 0);
    // An empty date text falls back to the clock's moment.
    EXPECT_EQ(frmDeferredDeliveryTime::PickerValue(*f.dtSingleSMSDeferredDeliveryTimeDate,
                                                   *f.dtSingleSMSDeferredDeliveryTimeTime),
              now);
}

// Of the two dates in the record, 1 May lies before the clock's 6 May and is moved to now, while 1
// July lies ahead and is kept.
TEST_F(frmDeferredDeliveryTimeTest, SingleDeliveryTimeThatHasPassedShowsAsNow) {
    state.DeferredDeliverySettings.UseDeferredDeliveryTime = true;
    state.DeferredDeliverySettings.SingleSMSDeliveryTime = FormatDateText(D(2024, 5, 1, 12, 0, 0));
    state.DeferredDeliverySettings.PeriodicSMSStartingDate = FormatDateText(D(2024, 7, 1, 12, 0, 0));
    frmDeferredDeliveryTime& f = Open();
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("Message scheduled for ") + FormatDisplayDate(now)});
    EXPECT_EQ(Start(), D(2024, 7, 1, 12, 0, 0));  // a date ahead stays
    EXPECT_TRUE(f.dtSingleSMSDeferredDeliveryTimeDate->isEnabled());
    EXPECT_FALSE(f.fraPeriodicSMS->isEnabled());
    EXPECT_FALSE(f.txtWaitingTime->isEnabled());

    frmDeferredDeliveryTime::SetPickerValue(*f.dtSingleSMSDeferredDeliveryTimeDate,
                                            *f.dtSingleSMSDeferredDeliveryTimeTime, D(2024, 12, 24, 18, 0, 0));
    // The preview follows the pickers at once, before Ok writes anything to the record.
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("Message scheduled for ") + FormatDisplayDate(D(2024, 12, 24, 18))});
    f.cmdOk->click();
    EXPECT_TRUE(state.DeferredDeliverySettings.UseDeferredDeliveryTime);
    EXPECT_EQ(state.DeferredDeliverySettings.SingleSMSDeliveryTime, FormatDateText(D(2024, 12, 24, 18, 0, 0)));
}

TEST_F(frmDeferredDeliveryTimeTest, TheDateSavedComesBackInLocalesWhoseOwnFormsDoNotReadBack) {
    for (const char* name : {"sq_AL", "as_IN", "ff_Adlm_GN", "ar_EG"}) {
        SCOPED_TRACE(name);
        // Holds the default locale of the moment, put back at the end of each pass so later tests
        // do not inherit a foreign one. The checks in this loop are EXPECT for that reason: an
        // ASSERT would return before the locale is restored.
        const QLocale saved;
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        state.DeferredDeliverySettings.UseDeferredDeliveryTime = true;
        frmDeferredDeliveryTime* f = &Open();
        // The moment differs from the clock and has minutes and seconds, so falling back to now or
        // dropping the seconds on the way through the text would be noticed.
        frmDeferredDeliveryTime::SetPickerValue(*f->dtSingleSMSDeferredDeliveryTimeDate,
                                                *f->dtSingleSMSDeferredDeliveryTimeTime, D(2024, 12, 24, 18, 5, 9));
        f->cmdOk->click();
        // This second dialog gets its date from the text that Ok has just saved, which makes it
        // the actual round trip. It also destroys the first dialog, hence the new pointer.
        f = &Open();
        EXPECT_EQ(frmDeferredDeliveryTime::PickerValue(*f->dtSingleSMSDeferredDeliveryTimeDate,
                                                       *f->dtSingleSMSDeferredDeliveryTimeTime),
                  D(2024, 12, 24, 18, 5, 9));
        EXPECT_EQ(Lines(),
                  QStringList{QStringLiteral("Message scheduled for ") + FormatDisplayDate(D(2024, 12, 24, 18, 5, 9))});
        QLocale::setDefault(saved);
    }
}

TEST_F(frmDeferredDeliveryTimeTest, FromStartingToEndingDateCountsTheMessages) {
    Periodic(0, D(2024, 5, 6, 10, 0, 0), D(2024, 5, 6, 15, 0, 0), "1", "2", 2);
    frmDeferredDeliveryTime& f = Open();
    // The stored count of 1 is replaced by the computed one: 5 hours divided by 2 give 2 whole
    // steps, plus the message at the start makes 3. The ending date itself need not be hit; the
    // last message goes at 14:00.
    EXPECT_EQ(f.txtNumberOfMessages->text(), "3");
    EXPECT_EQ(Lines(),
              (QStringList{Line(1, D(2024, 5, 6, 10)), Line(2, D(2024, 5, 6, 12)), Line(3, D(2024, 5, 6, 14))}));
    EXPECT_TRUE(f.ValidSettings());
    // Mode 0 derives the count: its box is disabled, both dates are open.
    EXPECT_FALSE(f.txtNumberOfMessages->isEnabled());
    EXPECT_TRUE(f.dtPeriodicSMSStartingTimeDate->isEnabled());
    EXPECT_TRUE(f.dtPeriodicSMSEndingTimeTime->isEnabled());
    EXPECT_FALSE(f.fraSingleSMS->isEnabled());

    f.txtWaitingTime->setText("1");
    // 5 steps of one hour plus the first message. With minutes below it is 300 steps plus one,
    // 301.
    EXPECT_EQ(f.txtNumberOfMessages->text(), "6");
    f.cboWaitingPeriod->setCurrentIndex(1);  // minutes
    EXPECT_EQ(f.txtNumberOfMessages->text(), "301");
    EXPECT_EQ(Lines().size(), 301);

    f.cmdOk->click();
    const DeferredDeliverySettingsRecord& d = state.DeferredDeliverySettings;
    EXPECT_TRUE(d.PeriodicSMS);
    EXPECT_FALSE(d.SingleSMS);
    EXPECT_EQ(d.PeriodicSMSTimeMode, 0);
    // Ok saves the derived count, not the 1 that was loaded.
    EXPECT_EQ(d.NumberOfMessages, "301");
    EXPECT_EQ(d.WaitingTime, "1");
    EXPECT_EQ(d.WaitingPeriod, 1);
    EXPECT_EQ(d.PeriodicSMSStartingDate, FormatDateText(D(2024, 5, 6, 10)));
    EXPECT_EQ(d.PeriodicSMSEndingDate, FormatDateText(D(2024, 5, 6, 15)));
}

TEST_F(frmDeferredDeliveryTimeTest, InvalidSchedulesShowOneLineAndOkSavesNothing) {
    Periodic(0, D(2024, 5, 6, 10, 0, 0), D(2024, 5, 6, 15, 0, 0), "1", "2", 2);
    frmDeferredDeliveryTime& f = Open();
    // A copy, not a reference, since it has to keep the old values while Ok runs.
    const DeferredDeliverySettingsRecord before = state.DeferredDeliverySettings;

    // Start later than end.
    frmDeferredDeliveryTime::SetPickerValue(*f.dtPeriodicSMSStartingTimeDate, *f.dtPeriodicSMSStartingTimeTime,
                                            D(2024, 5, 6, 16, 0, 0));
    // 16:00 lies after the end at 15:00, so the earlier lines must disappear and not stay beside
    // the message.
    EXPECT_EQ(Lines(), QStringList{invalid});
    EXPECT_FALSE(f.ValidSettings());
    // The hourglass has to be gone on the failing path too, not just after a full listing.
    EXPECT_FALSE(ui::HourglassShown());

    // Back in order, then a waiting time of 0 (a division by zero).
    frmDeferredDeliveryTime::SetPickerValue(*f.dtPeriodicSMSStartingTimeDate, *f.dtPeriodicSMSStartingTimeTime,
                                            D(2024, 5, 6, 10, 0, 0));
    EXPECT_TRUE(f.ValidSettings());
    f.txtWaitingTime->setText("0");
    EXPECT_EQ(Lines(), QStringList{invalid});
    EXPECT_FALSE(f.ValidSettings());

    // A change elsewhere makes the changed controls differ from the record; Ok keeps the record.
    f.cboWaitingPeriod->setCurrentIndex(3);
    f.cmdOk->click();
    // Ok still closes the dialog as accepted, so the result does not tell a caller whether the
    // settings were saved.
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(state.DeferredDeliverySettings.WaitingTime, before.WaitingTime);
    EXPECT_EQ(state.DeferredDeliverySettings.WaitingPeriod, before.WaitingPeriod);
    EXPECT_EQ(state.DeferredDeliverySettings.NumberOfMessages, before.NumberOfMessages);
    EXPECT_EQ(previewRefreshes.size(), 1u);  // the job preview is refreshed all the same
}

// Uses the limit itself, 20000 messages one second apart, and then one more.
TEST_F(frmDeferredDeliveryTimeTest, OnlyStartingDateListsAtMostTwentyThousandMessages) {
    Periodic(2, D(2024, 5, 6, 10, 0, 0), D(2024, 5, 6, 10, 0, 0), "20000", "1", 0);
    frmDeferredDeliveryTime& f = Open();
    EXPECT_TRUE(f.ValidSettings());
    ASSERT_EQ(Lines().size(), 20000);
    // The first message goes at the start, so number 20000 is 19999 seconds later: 10:00:00 plus
    // 5:33:19 is 15:33:19.
    EXPECT_EQ(Lines().last(), Line(20000, D(2024, 5, 6, 10, 0, 0) + 19999.0 / 86400.0));
    // EXPECT_EQ compares the doubles exactly, so the expected end comes from AddDateIntervals and
    // not from a fraction of a day as above.
    EXPECT_EQ(End(), AddDateIntervals("s", 19999, D(2024, 5, 6, 10, 0, 0)));
    EXPECT_TRUE(f.txtNumberOfMessages->isEnabled());
    EXPECT_FALSE(f.dtPeriodicSMSEndingTimeDate->isEnabled());
    EXPECT_FALSE(f.lblEndingDate->isEnabled());

    // One message over the limit makes the whole schedule invalid; the list is not cut off at
    // 20000.
    f.txtNumberOfMessages->setText("20001");
    EXPECT_EQ(Lines(), QStringList{invalid});
    EXPECT_FALSE(f.ValidSettings());
    EXPECT_FALSE(ui::HourglassShown());
}

TEST_F(frmDeferredDeliveryTimeTest, MonthlySeriesAdvancesMessageByMessageWhileTheEndingDateIsOneStep) {
    Periodic(2, D(2025, 1, 31, 8, 0, 0), D(2025, 1, 31, 8, 0, 0), "3", "1", 5);
    Open();
    // Each message is reckoned from the one before: 31 January gives 28 February, and one month
    // after that is 28 March, so the lost days do not come back.
    EXPECT_EQ(Lines(),
              (QStringList{Line(1, D(2025, 1, 31, 8)), Line(2, D(2025, 2, 28, 8)), Line(3, D(2025, 3, 28, 8))}));
    // The ending date adds two months to 31 January in a single step and keeps the 31st, three
    // days after the last message listed above.
    EXPECT_EQ(End(), D(2025, 3, 31, 8, 0, 0));
}

TEST_F(frmDeferredDeliveryTimeTest, FromNowToEndingDate) {
    now = D(2024, 5, 6, 10, 30, 0);
    Periodic(1, D(2024, 5, 6, 12, 0, 0), D(2024, 5, 6, 15, 0, 0), "1", "1", 2);
    frmDeferredDeliveryTime& f = Open();
    // The stored start of 12:00 is not used. Counted back from 15:00 in whole hours, 11:00 is the
    // earliest moment not before 10:30, which gives the five messages from 11:00 to 15:00.
    EXPECT_EQ(Start(), D(2024, 5, 6, 11, 0, 0));
    EXPECT_EQ(f.txtNumberOfMessages->text(), "5");
    EXPECT_EQ(Lines().size(), 5);
    EXPECT_EQ(Lines().last(), Line(5, D(2024, 5, 6, 15)));
    EXPECT_FALSE(f.dtPeriodicSMSStartingTimeDate->isEnabled());
    EXPECT_TRUE(f.dtPeriodicSMSEndingTimeDate->isEnabled());
    EXPECT_FALSE(f.txtNumberOfMessages->isEnabled());

    // An ending date that has passed jumps to now, and so does the start: one message.
    now = D(2024, 5, 6, 10, 45, 0);
    // 9:00 lies before the moved clock. Setting the picker makes the dialog read the new time, so
    // both ends meet at 10:45 and one message is left.
    frmDeferredDeliveryTime::SetPickerValue(*f.dtPeriodicSMSEndingTimeDate, *f.dtPeriodicSMSEndingTimeTime,
                                            D(2024, 5, 6, 9, 0, 0));
    EXPECT_EQ(End(), now);
    EXPECT_EQ(Start(), now);
    EXPECT_EQ(f.txtNumberOfMessages->text(), "1");
    EXPECT_EQ(Lines(), QStringList{Line(1, now)});

    // Without a waiting time the computed count is 0, which the box shows as 1.
    f.txtWaitingTime->setText("0");
    EXPECT_EQ(f.txtNumberOfMessages->text(), "1");
    EXPECT_EQ(Lines(), QStringList{Line(1, now)});
    // In mode 0 a waiting time of 0 makes the schedule invalid; in this mode it stays valid with a
    // single message.
    EXPECT_TRUE(f.ValidSettings());
}

TEST_F(frmDeferredDeliveryTimeTest, NumberBoxesKeepTheirMinimumsAndStepWithArrowsAndSpinButtons) {
    // Mode 2 is needed here because the other two modes derive the number of messages and disable
    // its box.
    Periodic(2, D(2024, 5, 6, 10, 0, 0), D(2024, 5, 6, 10, 0, 0), "1", "1", 2);
    frmDeferredDeliveryTime& f = Open();
    // The boxes correct themselves while the text changes. An empty count becomes its minimum of
    // 1, and a negative waiting time becomes 0.
    f.txtNumberOfMessages->setText("");
    EXPECT_EQ(f.txtNumberOfMessages->text(), "1");
    f.txtWaitingTime->setText("-3");
    EXPECT_EQ(f.txtWaitingTime->text(), "0");

    Press(f.txtNumberOfMessages, Qt::Key_Up);
    EXPECT_EQ(f.txtNumberOfMessages->text(), "2");
    EXPECT_EQ(Lines().size(), 2);
    Press(f.txtNumberOfMessages, Qt::Key_Down);
    Press(f.txtNumberOfMessages, Qt::Key_Down);  // 0 becomes 1
    EXPECT_EQ(f.txtNumberOfMessages->text(), "1");
    Press(f.txtWaitingTime, Qt::Key_Down);
    EXPECT_EQ(f.txtWaitingTime->text(), "0");
    f.txtWaitingTime->setText("2.5");
    Press(f.txtWaitingTime, Qt::Key_Up);
    // A step adds 1 to the value as it stands, so the fraction survives: 2.5 becomes 3.5.
    EXPECT_EQ(f.txtWaitingTime->text(), "3.5");

    // The spin buttons follow their boxes and step them by one.
    f.txtNumberOfMessages->setText("7");
    // The coupling works both ways: text typed into the box moves the spin value, and a step of
    // the spin button rewrites the text and the preview.
    EXPECT_EQ(f.UpDownNumberOfMessages->value(), 7);
    f.UpDownNumberOfMessages->stepBy(1);
    EXPECT_EQ(f.txtNumberOfMessages->text(), "8");
    EXPECT_EQ(Lines().size(), 8);
    f.txtWaitingTime->setText("4");
    f.UpDownWaitingTime->stepBy(-1);
    EXPECT_EQ(f.txtWaitingTime->text(), "3");
    // Message 8 comes 7 waits of 3 hours after 10:00. D is given hour 31, which has to carry over
    // to 07:00 on 7 May.
    EXPECT_EQ(Lines().last(), Line(8, D(2024, 5, 6, 10 + 7 * 3)));
}

TEST_F(frmDeferredDeliveryTimeTest, CheckBoxAndOptionsSwitchTheFramesAndPreview) {
    frmDeferredDeliveryTime& f = Open();
    f.chkUseDeferredDeliveryTime->setChecked(true);
    EXPECT_TRUE(f.optPeriodicSMS->isEnabled());
    EXPECT_TRUE(f.lstSchedulingPreview->isEnabled());
    // Single delivery is still selected, so the preview has one line.
    EXPECT_EQ(Lines().size(), 1);
    f.optPeriodicSMS->setChecked(true);
    EXPECT_FALSE(f.fraSingleSMS->isEnabled());
    EXPECT_TRUE(f.cboWaitingPeriod->isEnabled());
    // Counterpart of the grey background of disabled boxes: once enabled, the box must get the
    // normal colour back.
    EXPECT_EQ(f.cboWaitingPeriod->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    f.cboPeriodicSMSTimeMode->setCurrentIndex(2);
    EXPECT_TRUE(f.txtNumberOfMessages->isEnabled());
    EXPECT_FALSE(f.dtPeriodicSMSEndingTimeTime->isEnabled());
    // Switching deferral off overrides the option and the mode chosen before: the preview is
    // emptied and the count box that mode 2 had opened is closed again.
    f.chkUseDeferredDeliveryTime->setChecked(false);
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_FALSE(f.txtNumberOfMessages->isEnabled());
    EXPECT_FALSE(f.optSingleSMS->isEnabled());
}

TEST_F(frmDeferredDeliveryTimeTest, CancelAndTheCloseBoxLeaveRecordAndJobPreviewAlone) {
    // A copy to compare with after two dialogs, each closed in its own way after changes in its
    // controls.
    const DeferredDeliverySettingsRecord before = state.DeferredDeliverySettings;
    {
        frmDeferredDeliveryTime& f = Open();
        f.chkUseDeferredDeliveryTime->setChecked(true);
        f.optPeriodicSMS->setChecked(true);
        f.txtWaitingTime->setText("5");
        f.cmdCancel->click();
        EXPECT_EQ(f.result(), QDialog::Rejected);
    }
    {
        frmDeferredDeliveryTime& f = Open();
        f.chkUseDeferredDeliveryTime->setChecked(true);
        // QDialog turns a close into a rejection only while it is visible, so the dialog has to be
        // shown first.
        f.show();
        f.close();
        EXPECT_EQ(f.result(), QDialog::Rejected);
    }
    const DeferredDeliverySettingsRecord& d = state.DeferredDeliverySettings;
    EXPECT_EQ(d.UseDeferredDeliveryTime, before.UseDeferredDeliveryTime);
    EXPECT_EQ(d.PeriodicSMS, before.PeriodicSMS);
    EXPECT_EQ(d.WaitingTime, before.WaitingTime);
    // Covers both dialogs: neither Cancel nor the close box asked for a refresh.
    EXPECT_TRUE(previewRefreshes.empty());
}

TEST_F(frmDeferredDeliveryTimeTest, ShownModallyOverItsOwnerOkClosesIt) {
    QWidget owner;
    owner.setObjectName("frmSMSVantor");
    frmDeferredDeliveryTime& f = Open();
    // Plays the user while ShowModal runs: it gets the form as a plain QWidget, ticks the box and
    // ends the dialog with Ok. It must be set before ShowModal is called.
    ui::SetModalHook([](QWidget* form) {
        auto* dlg = static_cast<frmDeferredDeliveryTime*>(form);
        dlg->chkUseDeferredDeliveryTime->setChecked(true);
        dlg->cmdOk->click();
    });
    const int result = ui::ShowModal(&f, &owner);
    // The hook is not part of the fixture, so it is cleared here; left in place it would act on
    // modal forms of later tests.
    ui::SetModalHook({});
    EXPECT_EQ(result, QDialog::Accepted);
    // The owner is still known after the dialog has closed.
    EXPECT_EQ(ui::ModalOwner(&f), &owner);
    EXPECT_TRUE(state.DeferredDeliverySettings.UseDeferredDeliveryTime);
    EXPECT_EQ(previewRefreshes.size(), 1u);
}

}  // namespace
}  // namespace client
