/*
 * Lets the user choose one delivery time or a periodic series and shows the resulting send times
 * while the inputs change. The constructor builds the controls, connects their events and then
 * loads the stored record from the client state; Ok writes it back, Cancel leaves it alone. Almost
 * every change ends in UpdateSchedulingPreview, which for a series first derives the values the
 * user does not enter and then lists the times. Two flags tie this together: mbUpdating stops
 * changes made by the code from starting another preview, and mbValidSettings tells Ok whether the
 * inputs may be saved.
 */
#include "sending/frmDeferredDeliveryTime.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/FailureReport.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LineListView.h"
#include "foundation/TabOrder.h"
#include "sending/DeferredDelivery.h"
#include "ui/Hourglass.h"
#include "vb/OleDate.h"
#include "vb/Val.h"
#include "vb/VbError.h"

namespace client {
namespace {

// Position in kUnitTexts, so it has to move along if the order there changes.
constexpr int kDaysPosition = 3;
// Listed in the order of the kMode constants below, because the selected position itself is used
// as the mode.
constexpr int kSendingModeTexts[] = {826, 827, 828};
// The position in this list is saved as WaitingPeriod and is turned into an interval code. The
// validity period calculation reads the same numbers (0 seconds, 1 minutes, 2 hours), so the order
// must not change.
constexpr int kUnitTexts[] = {187, 188, 189, 190, 191, 192};
// Range of the spin buttons; the boxes' own minimums are 1 and 0.
constexpr int kSpinButtonMaximum = 32767;

// These are list positions and also the values stored in PeriodicSMSTimeMode; renumbering them
// would give stored schedules another meaning.
constexpr int kModeStartingToEndingDate = 0;
constexpr int kModeNowToEndingDate = 1;
constexpr int kModeOnlyStartingDate = 2;

// A number written into a box: plain, without blanks.
QString PlainNumber(double value) {
    // The size limit keeps the conversion to a 64-bit integer within range. 7.0 is written as "7",
    // while 2.5 goes to the general form below and stays "2.5".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', 15);
}

// Sets an option button; clearing the selected one of a group leaves the group without
// selection, as the stored record may ask.
void SetOption(QRadioButton& option, bool value) {
    if (value) {
        option.setChecked(true);
    } else if (option.isChecked()) {
        // Qt does not let the checked button of an exclusive group be unchecked, so the
        // exclusivity is lifted for this one step and restored afterwards.
        option.setAutoExclusive(false);
        option.setChecked(false);
        option.setAutoExclusive(true);
    }
}

void SelectPosition(QComboBox& list, int position) {
    // A stored position outside the list is ignored and the present selection stays; passing -1 on
    // would clear the selection.
    if (position >= 0 && position < list.count()) list.setCurrentIndex(position);
}

// Refills a drop-down list with texts in the language, keeping the selected position (a first
// filling selects position `first`).
void RefillList(QComboBox& list, int16_t nLanguage, const int* texts, int count, int first) {
    // Must be read before clear(), which resets the position to -1. An empty list also reports -1,
    // which is how a first filling is recognised.
    const int kept = list.currentIndex();
    // Clearing and refilling would otherwise raise index changes, each starting a preview with a
    // half-filled list.
    const QSignalBlocker blocker(&list);
    list.clear();
    for (int i = 0; i < count; ++i) list.addItem(GetLanguageText(nLanguage, texts[i]));
    list.setCurrentIndex(kept >= 0 && kept < count ? kept : first);
}

}  // namespace

// The order of the three calls matters: the controls must exist before they are connected, and the
// events must be connected before loading, because restoring the record relies on the Change
// handlers to bring the spin buttons in step with their boxes. Both function arguments may be
// empty; they are tested before use.
frmDeferredDeliveryTime::frmDeferredDeliveryTime(ClientState& state, CurrentJobPreviewUpdater updateCurrentJobPreview,
                                                 Clock clock)
    : QDialog(nullptr),
      state_(state),
      updateCurrentJobPreview_(std::move(updateCurrentJobPreview)),
      clock_(std::move(clock)) {
    setObjectName(QStringLiteral("frmDeferredDeliveryTime"));
    // A fixed dialog border without minimize and maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    BuildControls();
    ConnectEvents();
    FormLoad();
}

// Counterpart of the registration at the end of FormLoad, so that no pointer to a destroyed form
// stays registered.
frmDeferredDeliveryTime::~frmDeferredDeliveryTime() {
    ui::UnregisterForm(this);
}

void frmDeferredDeliveryTime::BuildControls() {
    // Gives back the pointer with its own type, so a control can be created, named and assigned in
    // one expression.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto datePicker = [&](QWidget* parent, const char* name) {
        auto* picker = named(new QDateEdit(parent), name);
        picker->setDisplayFormat(vb::DisplayDateFormat());
        picker->setCalendarPopup(true);
        // The range of an OLE date, the number format in which this form exchanges dates with the
        // calculations.
        picker->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
        return picker;
    };
    auto timePicker = [&](QWidget* parent, const char* name) {
        auto* picker = named(new QTimeEdit(parent), name);
        picker->setDisplayFormat(vb::DisplayTimeFormat());
        return picker;
    };
    auto spinButton = [&](QWidget* parent, const char* name, int minimum) {
        auto* spin = named(new QSpinBox(parent), name);
        spin->setRange(minimum, kSpinButtonMaximum);
        spin->setFixedWidth(18);  // the arrows only: the buddy box shows the value
        return spin;
    };

    auto* root = new QGridLayout(this);
    // The window takes its size from the layout and cannot be resized by the user.
    root->setSizeConstraint(QLayout::SetFixedSize);

    // Top: the check box and the two options on the left, Ok and Cancel on the right.
    auto* choice = new QVBoxLayout;
    chkUseDeferredDeliveryTime = named(new QCheckBox(this), "chkUseDeferredDeliveryTime");
    optSingleSMS = named(new QRadioButton(this), "optSingleSMS");
    optPeriodicSMS = named(new QRadioButton(this), "optPeriodicSMS");
    // Happens before the events are connected, so this preselection starts no preview.
    optSingleSMS->setChecked(true);
    choice->addWidget(chkUseDeferredDeliveryTime);
    choice->addWidget(optSingleSMS);
    choice->addWidget(optPeriodicSMS);
    root->addLayout(choice, 0, 0);

    auto* buttons = new QVBoxLayout;
    cmdOk = named(new QPushButton(this), "cmdOk");
    cmdOk->setDefault(true);
    cmdCancel = named(new QPushButton(this), "cmdCancel");
    // Keeps Cancel from taking over the role of default button when it gets the focus; Ok keeps
    // it.
    cmdCancel->setAutoDefault(false);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    root->addLayout(buttons, 0, 1);

    // The single delivery time.
    fraSingleSMS = named(new QGroupBox(this), "fraSingleSMS");
    {
        auto* grid = new QGridLayout(fraSingleSMS);
        lblDeliveryDate = named(new QLabel(fraSingleSMS), "lblDeliveryDate");
        dtSingleSMSDeferredDeliveryTimeDate = datePicker(fraSingleSMS, "dtSingleSMSDeferredDeliveryTimeDate");
        dtSingleSMSDeferredDeliveryTimeTime = timePicker(fraSingleSMS, "dtSingleSMSDeferredDeliveryTimeTime");
        grid->addWidget(lblDeliveryDate, 0, 0);
        grid->addWidget(dtSingleSMSDeferredDeliveryTimeDate, 0, 1);
        grid->addWidget(dtSingleSMSDeferredDeliveryTimeTime, 0, 2);
        grid->setColumnStretch(3, 1);
    }
    root->addWidget(fraSingleSMS, 1, 0, 1, 2);

    // The periodic series.
    fraPeriodicSMS = named(new QGroupBox(this), "fraPeriodicSMS");
    {
        auto* grid = new QGridLayout(fraPeriodicSMS);
        lblPeriodicSMSTimeMode = named(new QLabel(fraPeriodicSMS), "lblPeriodicSMSTimeMode");
        cboPeriodicSMSTimeMode = named(new QComboBox(fraPeriodicSMS), "cboPeriodicSMSTimeMode");
        grid->addWidget(lblPeriodicSMSTimeMode, 0, 0);
        grid->addWidget(cboPeriodicSMSTimeMode, 0, 1, 1, 3);

        lblStartingDate = named(new QLabel(fraPeriodicSMS), "lblStartingDate");
        dtPeriodicSMSStartingTimeDate = datePicker(fraPeriodicSMS, "dtPeriodicSMSStartingTimeDate");
        dtPeriodicSMSStartingTimeTime = timePicker(fraPeriodicSMS, "dtPeriodicSMSStartingTimeTime");
        grid->addWidget(lblStartingDate, 1, 0);
        grid->addWidget(dtPeriodicSMSStartingTimeDate, 1, 1);
        grid->addWidget(dtPeriodicSMSStartingTimeTime, 1, 2, 1, 2);

        lblEndingDate = named(new QLabel(fraPeriodicSMS), "lblEndingDate");
        dtPeriodicSMSEndingTimeDate = datePicker(fraPeriodicSMS, "dtPeriodicSMSEndingTimeDate");
        dtPeriodicSMSEndingTimeTime = timePicker(fraPeriodicSMS, "dtPeriodicSMSEndingTimeTime");
        grid->addWidget(lblEndingDate, 2, 0);
        grid->addWidget(dtPeriodicSMSEndingTimeDate, 2, 1);
        grid->addWidget(dtPeriodicSMSEndingTimeTime, 2, 2, 1, 2);

        lblNumberOfMessages = named(new QLabel(fraPeriodicSMS), "lblNumberOfMessages");
        txtNumberOfMessages = named(new QLineEdit(fraPeriodicSMS), "txtNumberOfMessages");
        UpDownNumberOfMessages = spinButton(fraPeriodicSMS, "UpDownNumberOfMessages", 1);
        auto* numberRow = new QHBoxLayout;
        numberRow->setSpacing(0);
        numberRow->addWidget(txtNumberOfMessages);
        numberRow->addWidget(UpDownNumberOfMessages);
        grid->addWidget(lblNumberOfMessages, 3, 0);
        grid->addLayout(numberRow, 3, 1);

        lblWaitingTime = named(new QLabel(fraPeriodicSMS), "lblWaitingTime");
        txtWaitingTime = named(new QLineEdit(fraPeriodicSMS), "txtWaitingTime");
        UpDownWaitingTime = spinButton(fraPeriodicSMS, "UpDownWaitingTime", 0);
        cboWaitingPeriod = named(new QComboBox(fraPeriodicSMS), "cboWaitingPeriod");
        auto* waitingRow = new QHBoxLayout;
        waitingRow->setSpacing(0);
        waitingRow->addWidget(txtWaitingTime);
        waitingRow->addWidget(UpDownWaitingTime);
        grid->addWidget(lblWaitingTime, 4, 0);
        grid->addLayout(waitingRow, 4, 1);
        grid->addWidget(cboWaitingPeriod, 4, 2, 1, 2);
    }
    root->addWidget(fraPeriodicSMS, 2, 0, 1, 2);

    // The preview.
    fraSchedulingPreview = named(new QGroupBox(this), "fraSchedulingPreview");
    {
        auto* column = new QVBoxLayout(fraSchedulingPreview);
        lstSchedulingPreview = named(new LineListView(fraSchedulingPreview), "lstSchedulingPreview");
        // The list displays the form's own line store. The preview later changes schedulingLines_
        // and does not touch the list control.
        lstSchedulingPreview->SetModel(&schedulingLines_);
        lstSchedulingPreview->setMinimumHeight(140);
        column->addWidget(lstSchedulingPreview);
    }
    root->addWidget(fraSchedulingPreview, 3, 0, 1, 2);

    // The Up and Down keys of both boxes are caught in eventFilter, where they step the number as
    // the spin buttons do.
    txtNumberOfMessages->installEventFilter(this);
    txtWaitingTime->installEventFilter(this);
}

void frmDeferredDeliveryTime::ConnectEvents() {
    // Setting a value from code raises the same events as the user's change.
    const auto appearanceAndPreview = [this] {
        UpdateControlAppearance();
        UpdateSchedulingPreview();
    };
    connect(chkUseDeferredDeliveryTime, &QCheckBox::toggled, this, Guarded(state_, this, appearanceAndPreview));
    // Switching between the two options toggles both buttons. Reacting only to the one that was
    // switched on gives one update per switch, at a moment when the new choice is set.
    connect(optSingleSMS, &QRadioButton::toggled, this, Guarded(state_, this, [this, appearanceAndPreview](bool on) {
                if (on) appearanceAndPreview();
            }));
    connect(optPeriodicSMS, &QRadioButton::toggled, this, Guarded(state_, this, [this, appearanceAndPreview](bool on) {
                if (on) appearanceAndPreview();
            }));
    // The mode decides which inputs are open and which values are derived, so the controls are
    // adjusted before the preview is computed.
    connect(cboPeriodicSMSTimeMode, &QComboBox::currentIndexChanged, this, Guarded(state_, this, [this] {
                UpdateTimeModeAppearance();
                UpdateSchedulingPreview();
            }));
    connect(cboWaitingPeriod, &QComboBox::currentIndexChanged, this,
            Guarded(state_, this, [this] { UpdateSchedulingPreview(); }));
    // Date and time are separate controls with separate events: setting both from code raises up
    // to two changes, which mbUpdating holds back while a preview or the loading is running.
    for (QDateEdit* picker :
         {dtSingleSMSDeferredDeliveryTimeDate, dtPeriodicSMSStartingTimeDate, dtPeriodicSMSEndingTimeDate}) {
        connect(picker, &QDateEdit::dateChanged, this, Guarded(state_, this, [this] { UpdateSchedulingPreview(); }));
    }
    for (QTimeEdit* picker :
         {dtSingleSMSDeferredDeliveryTimeTime, dtPeriodicSMSStartingTimeTime, dtPeriodicSMSEndingTimeTime}) {
        connect(picker, &QTimeEdit::timeChanged, this, Guarded(state_, this, [this] { UpdateSchedulingPreview(); }));
    }
    connect(txtNumberOfMessages, &QLineEdit::textChanged, this,
            Guarded(state_, this, [this] { OnNumberOfMessagesChange(); }));
    connect(txtWaitingTime, &QLineEdit::textChanged, this, Guarded(state_, this, [this] { OnWaitingTimeChange(); }));
    // The spin buttons step their boxes; the boxes' Change events do the rest.
    connect(UpDownNumberOfMessages, &QSpinBox::valueChanged, this,
            Guarded(state_, this, [this](int value) { txtNumberOfMessages->setText(QString::number(value)); }));
    connect(UpDownWaitingTime, &QSpinBox::valueChanged, this,
            Guarded(state_, this, [this](int value) { txtWaitingTime->setText(QString::number(value)); }));
    connect(cmdOk, &QPushButton::clicked, this, Guarded(state_, this, [this] { OnOkClick(); }));
    // Nothing has to be undone here, because the inputs reach the stored record only through Ok.
    connect(cmdCancel, &QPushButton::clicked, this, Guarded(state_, this, [this] { reject(); }));
}

// Fills the form from the stored record with the preview switched off, then brings the appearance
// and the preview up to date once. Without the flag, each restored value would compute a preview
// from a mixture of old and new inputs, and that preview would overwrite dates or the count.
void frmDeferredDeliveryTime::FormLoad() {
    mbUpdating = true;  // no preview while loading
    adjustSize();
    CenterForm(*this);
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    // Needs the filled list, so it follows the language settings. It is the fallback:
    // RestoreSettings replaces it when the record holds a position from 0 to 5.
    cboWaitingPeriod->setCurrentIndex(kDaysPosition);
    RestoreSettings();
    // Has to be cleared before the call below, which returns at once while the flag is set.
    mbUpdating = false;
    // Also needed because a restored time mode raises its own event, which enables inputs of the
    // series without looking at the check box or the option. This call sets the final state.
    UpdateControlAppearance();
    UpdateSchedulingPreview();
    SetTabOrder(*this);
    ui::RegisterForm(this);
}

// Can be repeated for another language: captions are replaced, and the two lists keep their
// selected positions. Texts 13 and 14 each serve twice, for an option and for the frame belonging
// to it.
void frmDeferredDeliveryTime::AdjustLanguageSettings(int16_t nLanguage) {
    setWindowTitle(GetLanguageText(nLanguage, 11));
    cmdOk->setText(GetLanguageText(nLanguage, 1));
    cmdCancel->setText(GetLanguageText(nLanguage, 2));
    chkUseDeferredDeliveryTime->setText(GetLanguageText(nLanguage, 12));
    optSingleSMS->setText(GetLanguageText(nLanguage, 13));
    optPeriodicSMS->setText(GetLanguageText(nLanguage, 14));
    fraSingleSMS->setTitle(GetLanguageText(nLanguage, 13));
    lblDeliveryDate->setText(GetLanguageText(nLanguage, 15));
    fraPeriodicSMS->setTitle(GetLanguageText(nLanguage, 14));
    lblPeriodicSMSTimeMode->setText(GetLanguageText(nLanguage, 825));
    lblStartingDate->setText(GetLanguageText(nLanguage, 16));
    lblEndingDate->setText(GetLanguageText(nLanguage, 574));
    lblNumberOfMessages->setText(GetLanguageText(nLanguage, 17));
    lblWaitingTime->setText(GetLanguageText(nLanguage, 18));
    fraSchedulingPreview->setTitle(GetLanguageText(nLanguage, 19));
    RefillList(*cboWaitingPeriod, nLanguage, kUnitTexts, 6, 0);
    RefillList(*cboPeriodicSMSTimeMode, nLanguage, kSendingModeTexts, 3, kModeStartingToEndingDate);
}

// Joins a pair of pickers into one OLE date: the whole part counts days and the fraction is the
// time of day, so 45292.5 is noon on 1 January 2024.
double frmDeferredDeliveryTime::PickerValue(const QDateEdit& date, const QTimeEdit& time) {
    return CombineDateAndTime(date.dateTime(), time.dateTime());
}

// The inverse of PickerValue, to the second. The pair holds a mixed moment between the two steps
// and each step can raise an event, so callers keep mbUpdating set meanwhile.
void frmDeferredDeliveryTime::SetPickerValue(QDateEdit& date, QTimeEdit& time, double value) {
    const vb::CivilDateTime c = vb::FromOleDate(value);
    date.setDate(QDate(c.year, c.month, c.day));
    time.setTime(QTime(c.hour, c.minute, c.second));
}

// The clock handed to the constructor takes precedence over the system time, so the form can be
// run at a chosen moment.
double frmDeferredDeliveryTime::Now() const {
    return clock_ ? clock_() : CurrentLocalDateTime();
}

QString frmDeferredDeliveryTime::SelectedIntervalCode() const {
    return IntervalCodeOfWaitingPeriod(static_cast<int16_t>(cboWaitingPeriod->currentIndex()));
}

// Copies the record into the controls while FormLoad holds back the preview. The Change handlers
// of the boxes still run: they set the spin buttons and correct numbers that are too small, so a
// stored count of "0" shows as "1".
void frmDeferredDeliveryTime::RestoreSettings() {
    const DeferredDeliverySettingsRecord& r = state_.DeferredDeliverySettings;
    mbValidSettings = true;
    // Taken once, so that all three dates are compared with, and replaced by, the same moment.
    const double now = Now();
    // A date that has passed (or a text that is no date) shows as now.
    const auto shown = [now](const QString& text) {
        const auto value = ParseDateText(text);
        // A time equal to now to the second has not passed yet and is kept.
        return value && !IsLaterToTheSecond(now, *value) ? *value : now;
    };
    SetPickerValue(*dtSingleSMSDeferredDeliveryTimeDate, *dtSingleSMSDeferredDeliveryTimeTime,
                   shown(r.SingleSMSDeliveryTime));
    SetPickerValue(*dtPeriodicSMSStartingTimeDate, *dtPeriodicSMSStartingTimeTime, shown(r.PeriodicSMSStartingDate));
    SetPickerValue(*dtPeriodicSMSEndingTimeDate, *dtPeriodicSMSEndingTimeTime, shown(r.PeriodicSMSEndingDate));
    txtNumberOfMessages->setText(r.NumberOfMessages);
    txtWaitingTime->setText(r.WaitingTime);
    SelectPosition(*cboWaitingPeriod, r.WaitingPeriod);
    chkUseDeferredDeliveryTime->setChecked(r.UseDeferredDeliveryTime);
    // When the record has neither option set, both end up clear. When it has both, the periodic
    // one wins, because it is set last and the buttons exclude each other.
    SetOption(*optSingleSMS, r.SingleSMS);
    SetOption(*optPeriodicSMS, r.PeriodicSMS);
    SelectPosition(*cboPeriodicSMSTimeMode, r.PeriodicSMSTimeMode);
}

// Takes over every input, including those disabled in the present mode, so a switch to the other
// kind of schedule finds its former values again.
void frmDeferredDeliveryTime::SaveSettings() {
    DeferredDeliverySettingsRecord& r = state_.DeferredDeliverySettings;
    r.UseDeferredDeliveryTime = chkUseDeferredDeliveryTime->isChecked();
    r.SingleSMS = optSingleSMS->isChecked();
    r.PeriodicSMS = optPeriodicSMS->isChecked();
    r.PeriodicSMSTimeMode = static_cast<int16_t>(cboPeriodicSMSTimeMode->currentIndex());
    // Dates are stored as text and read back with ParseDateText at the next opening, so the two
    // formats must keep matching.
    r.SingleSMSDeliveryTime =
        FormatDateText(PickerValue(*dtSingleSMSDeferredDeliveryTimeDate, *dtSingleSMSDeferredDeliveryTimeTime));
    r.PeriodicSMSStartingDate =
        FormatDateText(PickerValue(*dtPeriodicSMSStartingTimeDate, *dtPeriodicSMSStartingTimeTime));
    r.PeriodicSMSEndingDate = FormatDateText(PickerValue(*dtPeriodicSMSEndingTimeDate, *dtPeriodicSMSEndingTimeTime));
    r.NumberOfMessages = txtNumberOfMessages->text();
    r.WaitingTime = txtWaitingTime->text();
    r.WaitingPeriod = static_cast<int16_t>(cboWaitingPeriod->currentIndex());
}

// Used for text boxes and lists, whose background shall show the state too: the normal field
// colour when enabled, the colour of the window when not.
void frmDeferredDeliveryTime::SetInputEnabled(QWidget* control, bool enabled) {
    control->setEnabled(enabled);
    QPalette colours = control->palette();
    // The normal colour comes from the application's palette. The control's own palette may still
    // hold the window colour from an earlier call.
    const QColor background = enabled ? QApplication::palette(control).color(QPalette::Active, QPalette::Base)
                                      : palette().color(QPalette::Window);
    colours.setColor(QPalette::Base, background);
    // Styles can paint a drop-down list in the button colour, so that role gets the background as
    // well.
    if (qobject_cast<QComboBox*>(control)) colours.setColor(QPalette::Button, background);
    control->setPalette(colours);
}

// Sets the enabled state from the check box and the two options. Without deferred delivery
// everything but the check box, Ok and Cancel is off; otherwise the chosen side is opened and the
// other closed. With neither option selected, the inputs of both sides keep the state they had.
void frmDeferredDeliveryTime::UpdateControlAppearance() {
    if (!chkUseDeferredDeliveryTime->isChecked()) {
        for (QWidget* w : std::initializer_list<QWidget*>{optSingleSMS,
                                                          optPeriodicSMS,
                                                          dtSingleSMSDeferredDeliveryTimeDate,
                                                          dtSingleSMSDeferredDeliveryTimeTime,
                                                          dtPeriodicSMSStartingTimeDate,
                                                          dtPeriodicSMSStartingTimeTime,
                                                          dtPeriodicSMSEndingTimeDate,
                                                          dtPeriodicSMSEndingTimeTime,
                                                          UpDownNumberOfMessages,
                                                          UpDownWaitingTime,
                                                          lblDeliveryDate,
                                                          lblPeriodicSMSTimeMode,
                                                          lblStartingDate,
                                                          lblEndingDate,
                                                          lblNumberOfMessages,
                                                          lblWaitingTime,
                                                          fraSingleSMS,
                                                          fraPeriodicSMS,
                                                          fraSchedulingPreview,
                                                          lstSchedulingPreview}) {
            w->setEnabled(false);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{txtNumberOfMessages, txtWaitingTime, cboPeriodicSMSTimeMode,
                                                          cboWaitingPeriod}) {
            SetInputEnabled(w, false);
        }
        return;
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{fraSchedulingPreview, lstSchedulingPreview, optSingleSMS, optPeriodicSMS}) {
        w->setEnabled(true);
    }
    if (optSingleSMS->isChecked()) {
        // The controls are enabled one by one in addition to their frame: in Qt a child that was
        // disabled itself stays disabled when its parent is enabled.
        for (QWidget* w : std::initializer_list<QWidget*>{fraSingleSMS, dtSingleSMSDeferredDeliveryTimeDate,
                                                          dtSingleSMSDeferredDeliveryTimeTime, lblDeliveryDate}) {
            w->setEnabled(true);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{
                 fraPeriodicSMS, lblPeriodicSMSTimeMode, dtPeriodicSMSStartingTimeDate, dtPeriodicSMSStartingTimeTime,
                 dtPeriodicSMSEndingTimeDate, dtPeriodicSMSEndingTimeTime, lblStartingDate, lblEndingDate,
                 UpDownNumberOfMessages, UpDownWaitingTime, lblNumberOfMessages, lblWaitingTime}) {
            w->setEnabled(false);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{cboPeriodicSMSTimeMode, txtNumberOfMessages, txtWaitingTime,
                                                          cboWaitingPeriod}) {
            SetInputEnabled(w, false);
        }
    } else if (optPeriodicSMS->isChecked()) {
        for (QWidget* w : std::initializer_list<QWidget*>{fraSingleSMS, dtSingleSMSDeferredDeliveryTimeDate,
                                                          dtSingleSMSDeferredDeliveryTimeTime, lblDeliveryDate}) {
            w->setEnabled(false);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{fraPeriodicSMS, lblStartingDate, lblEndingDate}) {
            w->setEnabled(true);
        }
        // Must follow the loop above, which enables both date labels; this call switches off the
        // one whose date is derived in the selected mode.
        UpdateTimeModeAppearance();
        UpDownWaitingTime->setEnabled(true);
        SetInputEnabled(txtWaitingTime, true);
        lblWaitingTime->setEnabled(true);
        SetInputEnabled(cboWaitingPeriod, true);
    }
}

// Opens the values the user enters in the selected mode and closes those that
// UpdateStartingEndingDateAppearance computes. From start to end the count is derived, from now to
// an end the start and the count, and with only a start the end is derived from the count.
void frmDeferredDeliveryTime::UpdateTimeModeAppearance() {
    lblPeriodicSMSTimeMode->setEnabled(true);
    SetInputEnabled(cboPeriodicSMSTimeMode, true);
    const auto starting = [this](bool on) {
        lblStartingDate->setEnabled(on);
        dtPeriodicSMSStartingTimeDate->setEnabled(on);
        dtPeriodicSMSStartingTimeTime->setEnabled(on);
    };
    const auto ending = [this](bool on) {
        lblEndingDate->setEnabled(on);
        dtPeriodicSMSEndingTimeDate->setEnabled(on);
        dtPeriodicSMSEndingTimeTime->setEnabled(on);
    };
    const auto number = [this](bool on) {
        lblNumberOfMessages->setEnabled(on);
        SetInputEnabled(txtNumberOfMessages, on);
        UpDownNumberOfMessages->setEnabled(on);
    };
    switch (cboPeriodicSMSTimeMode->currentIndex()) {
        case kModeStartingToEndingDate:
            starting(true);
            ending(true);
            number(false);
            break;
        case kModeNowToEndingDate:
            starting(false);
            ending(true);
            number(false);
            break;
        case kModeOnlyStartingDate:
            starting(true);
            ending(false);
            number(true);
            break;
        default:
            break;
    }
}

// Computes the missing values of the series and writes them into the closed inputs. It runs inside
// UpdateSchedulingPreview, whose mbUpdating flag is needed here: each value written raises a
// change that would otherwise start the preview again.
void frmDeferredDeliveryTime::UpdateStartingEndingDateAppearance() {
    const QString code = SelectedIntervalCode();
    const int32_t waitingTime = WholeNumberOfText(txtWaitingTime->text());
    switch (cboPeriodicSMSTimeMode->currentIndex()) {
        case kModeStartingToEndingDate: {
            const double start = PickerValue(*dtPeriodicSMSStartingTimeDate, *dtPeriodicSMSStartingTimeTime);
            const double end = PickerValue(*dtPeriodicSMSEndingTimeDate, *dtPeriodicSMSEndingTimeTime);
            // Start and end may be the same second, but an end before the start is refused. The
            // error leaves this method before any input is changed, and the preview then shows the
            // settings as invalid.
            if (IsLaterToTheSecond(start, end)) vb::Raise(vb::err::InvalidProcedureCall);
            int32_t count = 0;
            CalculateValuesBasedStartingAndEndingDate(start, end, code, waitingTime, count);
            // The box's Change handler runs even during an update, so a computed count below 1
            // appears as 1, and the preview reads that corrected number.
            txtNumberOfMessages->setText(QString::number(count));
            break;
        }
        case kModeNowToEndingDate: {
            // The entered end is kept apart from the variable given to the calculation, so that
            // the two can be compared afterwards.
            const double entered = PickerValue(*dtPeriodicSMSEndingTimeDate, *dtPeriodicSMSEndingTimeTime);
            double end = entered;
            double start = 0.0;
            int32_t count = 0;
            CalculateValuesBasedEndingDate(code, end, waitingTime, start, count, Now());
            txtNumberOfMessages->setText(QString::number(count));
            SetPickerValue(*dtPeriodicSMSStartingTimeDate, *dtPeriodicSMSStartingTimeTime, start);
            // If neither is later than the other they are the same to the second, and the picker
            // is left untouched.
            if (IsLaterToTheSecond(end, entered) || IsLaterToTheSecond(entered, end)) {
                SetPickerValue(*dtPeriodicSMSEndingTimeDate, *dtPeriodicSMSEndingTimeTime, end);
            }
            break;
        }
        // Here the count is an input and the end a result. The count is read from the box, where
        // the Change handler has already raised numbers below 1.
        case kModeOnlyStartingDate: {
            const double start = PickerValue(*dtPeriodicSMSStartingTimeDate, *dtPeriodicSMSStartingTimeTime);
            double end = 0.0;
            CalculateValuesBasedStartingDate(code, end, waitingTime, start,
                                             WholeNumberOfText(txtNumberOfMessages->text()));
            SetPickerValue(*dtPeriodicSMSEndingTimeDate, *dtPeriodicSMSEndingTimeTime, end);
            break;
        }
        default:
            break;
    }
}

// Replaces whatever the list held, so no send times remain visible beside settings that cannot be
// saved.
void frmDeferredDeliveryTime::ShowInvalidSettings() {
    schedulingLines_.ShowLines({GetLanguageText(state_.Language, 195)});
}

// Recomputes the send times from the inputs and decides whether Ok may save them. All three ways
// out, the normal end, too many messages and an exception, must clear mbUpdating and the hourglass
// and set mbValidSettings; a flag left set would block all later previews.
void frmDeferredDeliveryTime::UpdateSchedulingPreview() {
    if (mbUpdating) return;
    ui::SetHourglass();
    mbUpdating = true;
    try {
        const int16_t language = state_.Language;
        const QString message = GetLanguageText(language, 193);
        const QString scheduledFor = GetLanguageText(language, 194);
        // Emptied first, so without deferred delivery, or with neither option selected, the list
        // stays empty. Both cases count as valid.
        schedulingLines_.Clear();
        if (!chkUseDeferredDeliveryTime->isChecked()) {
            fraSchedulingPreview->setTitle(GetLanguageText(language, 19));
        } else if (optSingleSMS->isChecked()) {
            const double t = PickerValue(*dtSingleSMSDeferredDeliveryTimeDate, *dtSingleSMSDeferredDeliveryTimeTime);
            schedulingLines_.ShowLines(
                {message + QLatin1Char(' ') + scheduledFor + QLatin1Char(' ') + FormatDisplayDate(t)});
            fraSchedulingPreview->setTitle(GetLanguageText(language, 19));
        } else if (optPeriodicSMS->isChecked()) {
            // Comes before the count and the starting time are read, because it may write either
            // of them.
            UpdateStartingEndingDateAppearance();
            const int32_t count = WholeNumberOfText(txtNumberOfMessages->text());
            // Tested before the times are computed, so an excessive count costs neither memory nor
            // time. The return skips the common ending below, so this branch resets the state
            // itself.
            if (count > kMaxMessagesPerRecipient) {
                mbUpdating = false;
                mbValidSettings = false;
                ui::ClearHourglass();
                ShowInvalidSettings();
                return;
            }
            const QString code = SelectedIntervalCode();
            const int32_t waitingTime = WholeNumberOfText(txtWaitingTime->text());
            double t = PickerValue(*dtPeriodicSMSStartingTimeDate, *dtPeriodicSMSStartingTimeTime);
            // The times are computed now (one that cannot be computed makes the settings
            // invalid); the lines are written when the list shows them.
            std::vector<double> times;
            // A negative count would turn into a huge unsigned size; with 0 nothing is reserved
            // and the loop does not run.
            times.reserve(static_cast<size_t>(std::max(count, 0)));
            for (int32_t i = 1; i <= count; ++i) {
                times.push_back(t);
                // Only a message that follows needs its time: the last one may lie at the end
                // of the date range.
                if (i < count) t = AddDateIntervals(code, waitingTime, t);
            }
            schedulingLines_.ShowSeries(message, scheduledFor, std::move(times));
        }
        mbUpdating = false;
        mbValidSettings = true;
        ui::ClearHourglass();
    } catch (const std::exception&) {
        mbUpdating = false;
        mbValidSettings = false;
        ui::ClearHourglass();
        ShowInvalidSettings();
    }
}

// Moves the spin button to the number in the box without letting it answer. Unblocked, its event
// would write the rounded value back: with "2.7" in the box the button stands at 3 and the text
// stays as typed.
void frmDeferredDeliveryTime::SyncSpinButton(QSpinBox& spin, const QLineEdit& box) {
    const double value = vb::Val(box.text());
    const QSignalBlocker blocker(&spin);
    if (value >= spin.minimum() && value <= spin.maximum()) {
        spin.setValue(static_cast<int>(std::lround(value)));
    } else {
        // Beyond its range the button rests at the nearer limit: "40000" leaves it at 32767 while
        // the box keeps 40000.
        spin.setValue(value < spin.minimum() ? spin.minimum() : spin.maximum());
    }
}

// Keeps the count at 1 or more. Text without a leading number has the value 0, so emptying the box
// brings back "1".
void frmDeferredDeliveryTime::OnNumberOfMessagesChange() {
    SyncSpinButton(*UpDownNumberOfMessages, *txtNumberOfMessages);
    if (vb::Val(txtNumberOfMessages->text()) < 1) {
        txtNumberOfMessages->setText(QStringLiteral("1"));  // its own Change updates the preview
        return;
    }
    UpdateSchedulingPreview();
}

void frmDeferredDeliveryTime::OnWaitingTimeChange() {
    SyncSpinButton(*UpDownWaitingTime, *txtWaitingTime);
    if (vb::Val(txtWaitingTime->text()) < 0) {
        // The change raised by this correction updates the preview, so the method returns. Unlike
        // the count, zero is allowed here, and an emptied box stays empty because its value is 0.
        txtWaitingTime->setText(QStringLiteral("0"));
        return;
    }
    UpdateSchedulingPreview();
}

// Has no limits of its own, since the Change handlers supply them: Down on a count of "1" writes
// "0", which the handler turns back into "1". Fractions survive, so "2.5" steps up to "3.5".
void frmDeferredDeliveryTime::StepBox(QLineEdit& box, int delta) {
    box.setText(PlainNumber(vb::Val(box.text()) + delta));
}

bool frmDeferredDeliveryTime::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == txtNumberOfMessages || watched == txtWaitingTime)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepBox(*static_cast<QLineEdit*>(watched), key == Qt::Key_Up ? 1 : -1);
            // The key is used up here, so the box does not handle it as well. Other keys take the
            // normal way.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmDeferredDeliveryTime::OnOkClick() {
    // Ok can be triggered by the Enter key while a date or time is still being typed. Moving the
    // focus makes that picker finish its input, and the resulting change refreshes the preview and
    // mbValidSettings before they are used.
    cmdOk->setFocus();
    // With invalid settings the stored record keeps its previous values, and the dialog still
    // closes as accepted.
    if (mbValidSettings) SaveSettings();
    // Called after the saving, so that whatever it reads from the state is already the new
    // schedule.
    if (updateCurrentJobPreview_) updateCurrentJobPreview_(state_.Language);
    accept();
}

}  // namespace client
