/*
 * Builds and runs the settings dialog: seven tab pages over an OK and a Cancel button.
 * BuildControls creates the controls once, and FormLoad fills them from the client state, from the
 * settings store and from callbacks that read the account boxes. Clicking a language only previews
 * it in the loaded windows; Cancel broadcasts the language of the state again. OK checks the field
 * names, writes the settings in one transaction, reads them back into the client state and then
 * restyles the loaded windows. A failure on that path keeps the dialog open. Edition-dependent
 * controls, captions and keys come from property calls made with edition_, which holds a pointer
 * to this dialog.
 */
#include "mainwindow/frmSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "db/Transaction.h"
#include "foundation/ClientState.h"
#include "foundation/FailureReport.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/PasswordKeyReport.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "os/DataProtection.h"
#include "sending/JobValues.h"
#include "sending/ValidityPeriod.h"
#include "ui/Twips.h"
#include "vb/Conversion.h"
#include "vb/Strings.h"
#include "vb/Val.h"
#include "vb/VbError.h"

namespace client {
namespace {

// Edition properties the dialog asks.
constexpr int kSettingsDialogLoadHook = 6;
constexpr int kSettingsDialogLanguageHook = 7;
constexpr int kSMSTypeCheckBoxesLayout = 8;
constexpr int kSettingsDialogValuesHook = 9;
constexpr int kPortOptionText = 25;
constexpr int kValidityPeriodTabHook = 58;
// Settings keys of the check boxes of SMS types 10 to 15 (elements 9 to 14).
constexpr int kExtraSMSTypeKeyProperties[6] = {17, 18, 19, 62, 63, 64};
constexpr int kSMSTypeCheckBoxCount = 9;  // elements 0 to 8 in this edition

// Captions of chkSMSTypeEnabled(0..8).
constexpr int kSMSTypeCaptionTexts[kSMSTypeCheckBoxCount] = {62, 63, 64, 65, 66, 67, 480, 478, 68};

// Both values are positions in the unit lists and also the numbers stored in the settings, so
// RefillUnitList has to add its items in this order.
constexpr int kUnitMinutes = 0;
constexpr int kUnitHours = 1;

// Calling an unset std::function would throw, so an account box without a callback reads as empty
// text.
QString Read(const std::function<QString()>& box) {
    return box ? box() : QString();
}

// A size of single precision as the settings store it: the shortest decimal of the single (so
// 10.3 is stored "10.3", not the digits of its binary neighbour).
double SingleToDouble(double value) {
    // Widening the single directly would give 10.30000019... for 10.3. Printing the float in its
    // shortest form and parsing that text as a double gives 10.3.
    const float single = static_cast<float>(value);
    // A size of zero counts as "no size chosen" in ShowChooserFontInPreview, so a value that is
    // not finite ends up as the preview label's own size.
    if (!std::isfinite(single)) return 0.0;
    char buffer[64];
    // Without a format argument to_chars writes the shortest text that reads back as the same
    // float. That is far less than 64 characters, so the result's error code needs no check.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, single);
    double result = 0.0;
    std::from_chars(buffer, written.ptr, result);
    return result;
}

// The validity pair as the dialog shows it: the leading number of the value box rounded half to
// even, and the unit list's index. A number beyond the 32-bit range is kept at the range's end,
// so that the limits treat it as out of range like any other value.
ValidityPeriod ReadValidity(const QLineEdit& valueBox, const QComboBox& unitList) {
    // Half to even means that "2.5" becomes 2 and "3.5" becomes 4.
    double value = vb::RoundHalfEven(vb::Val(valueBox.text()));
    if (std::isnan(value)) value = 0.0;
    constexpr double kLowest = std::numeric_limits<int32_t>::min();
    constexpr double kHighest = std::numeric_limits<int32_t>::max();
    ValidityPeriod period;
    // The range is tested before the cast because converting a double outside the int32_t range is
    // undefined behaviour. For example 3000000000 becomes 2147483647 here.
    period.LifeTimeValue = value <= kLowest    ? std::numeric_limits<int32_t>::min()
                           : value >= kHighest ? std::numeric_limits<int32_t>::max()
                                               : static_cast<int32_t>(value);
    // The index is -1 while the list is empty. AdjustLanguageSettings fills both lists during
    // FormLoad, so a save finds a real unit here.
    period.LifeTimeUnit = static_cast<int16_t>(unitList.currentIndex());
    return period;
}

// A stored unit other than 0 or 1 is ignored and the current selection stays. Passing such a
// number on to the list could leave it with no selection.
void SelectUnit(QComboBox& unitList, int unit) {
    if (unit == kUnitMinutes || unit == kUnitHours) unitList.setCurrentIndex(unit);
}

// Refills the unit list in the language. The selected unit stays; an empty list (the first
// filling) selects "Hours".
void RefillUnitList(QComboBox& unitList, int16_t nLanguage) {
    // The index has to be read before clear(), which resets it to -1.
    const int kept = unitList.currentIndex();
    // Clearing the list and adding the first item both move the current index. The blocker hides
    // these passing changes from anything connected to the list.
    const QSignalBlocker blocker(&unitList);
    unitList.clear();
    unitList.addItem(GetLanguageText(nLanguage, 188));
    unitList.addItem(GetLanguageText(nLanguage, 189));
    unitList.setCurrentIndex(kept == kUnitMinutes || kept == kUnitHours ? kept : kUnitHours);
}

// Null is skipped, so callers can list controls without testing each pointer.
void SetShown(QWidget* control, bool visible) {
    if (control) control->setVisible(visible);
}

// Builds the object name of an array element: "optLanguage" with index 2 gives "optLanguage_2".
QString ArrayName(const char* name, int index) {
    return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

// The user-defined field name as the input check compares it.
QString NormalisedFieldName(const QString& text) {
    // Upper case makes names that differ only in case count as equal, so "City" and "CITY " are
    // duplicates for CheckScreenInput. The result serves the comparison and is not what gets
    // stored.
    return vb::Trim(CleanFieldCaption(text).toUpper());
}

// The tab row of the dialog: a caption may take two lines, and the row is as high as its
// highest caption.
class CaptionTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // Adds one line spacing for each line break in the caption, so a caption split once by
    // FitPageCaptions makes its tab one line higher.
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        const auto lines = static_cast<int>(tabText(index).count(QLatin1Char('\n')));
        size.rheight() += lines * fontMetrics().lineSpacing();
        return size;
    }
};

// QTabWidget::setTabBar is protected, so replacing the tab bar takes a subclass. It happens in the
// constructor because Qt requires the bar to be set before the first tab is added.
class SettingsTabWidget : public QTabWidget {
public:
    explicit SettingsTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new CaptionTabBar(this)); }
};

}  // namespace

// The dialog has no Qt parent, so the owner window neither deletes it nor keeps it in front by
// itself. The owner is kept in owner_, and showEvent links the two native windows.
frmSettings::frmSettings(ClientState& state, SettingsStore& settings, MainWindowSettingsView* mainWindowView,
                         AccountBoxes accountBoxes, OriginatorCheckOpener openOriginatorCheck, QWidget* owner)
    : QDialog(nullptr),
      state_(state),
      settings_(settings),
      mainWindowView_(mainWindowView),
      accountBoxes_(std::move(accountBoxes)),
      openOriginatorCheck_(std::move(openOriginatorCheck)),
      owner_(owner),
      edition_(state) {
    // Set before FormLoad, because the edition hooks called there receive edition_ and can reach
    // the dialog only through this pointer.
    edition_.settingsDialog = this;
    setObjectName(QStringLiteral("frmSettings"));
    // A fixed dialog border without minimize and maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The controls have to exist before FormLoad writes to them. showEvent loads the values again
    // when the dialog is shown, so this first load mainly gives it captions, edition controls and
    // a size beforehand.
    BuildControls();
    FormLoad();
}

// Covers a dialog destroyed without being closed. After a normal close done() has already
// unregistered the form, and this is then a second call for the same form.
frmSettings::~frmSettings() {
    ui::UnregisterForm(this);
}

// The order in which the pages are added is their index everywhere else: in kPageCaptions, in
// SetTabVisibility and in the calls that go to page 0. A new or moved page has to be changed in
// all of these places. Captions stay empty here and are set by AdjustLanguageSettings.
void frmSettings::BuildControls() {
    auto* root = new QVBoxLayout(this);
    // The dialog keeps the size its layout asks for and the user cannot change it. Minimum sizes
    // set on the controls are therefore what keeps it from jumping.
    root->setSizeConstraint(QLayout::SetFixedSize);

    tabSettings = new SettingsTabWidget(this);
    tabSettings->setObjectName(QStringLiteral("tabSettings"));
    // Room for the largest page: only the controls of the selected page are shown, so the
    // pages' own size hints would shrink the fixed-size dialog to the page on view.
    tabSettings->setMinimumSize(780, 440);
    // Every page caption shows: the dialog widens to the captions of the language instead of
    // scrolling the tab bar.
    tabSettings->setUsesScrollButtons(false);
    tabSettings->setElideMode(Qt::ElideNone);
    root->addWidget(tabSettings);

    auto named = [](QWidget* w, const QString& name) {
        w->setObjectName(name);
        return w;
    };

    // Page 0: the account and the journal.
    {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        lblUserkey = new QLabel(page);
        named(lblUserkey, QStringLiteral("lblUserkey"));
        txtUserkey = new QLineEdit(page);
        named(txtUserkey, QStringLiteral("txtUserkey"));
        // QLineEdit cuts a longer text at its maximum length, so a stored user key of 14
        // characters shows only its first 12. ShowsCutStoredText reads this limit to recognise
        // that case when saving; the same holds for the originator and its limit of 15.
        txtUserkey->setMaxLength(12);
        lblPassword = new QLabel(page);
        named(lblPassword, QStringLiteral("lblPassword"));
        txtPassword = new QLineEdit(page);
        named(txtPassword, QStringLiteral("txtPassword"));
        txtPassword->setEchoMode(QLineEdit::Password);
        txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
        lblOriginator = new QLabel(page);
        named(lblOriginator, QStringLiteral("lblOriginator"));
        txtOriginator = new QLineEdit(page);
        named(txtOriginator, QStringLiteral("txtOriginator"));
        txtOriginator->setMaxLength(15);
        ReserveNumberWidth(*txtOriginator, txtOriginator->maxLength());
        cmdOriginatorCheck = new QPushButton(QStringLiteral("..."), page);
        named(cmdOriginatorCheck, QStringLiteral("cmdOriginatorCheck"));
        // An auto-default button takes over the Enter key while it has the focus. Switching that
        // off leaves Enter with cmdOk.
        cmdOriginatorCheck->setAutoDefault(false);
        chkSaveMessagesInSendJournal = new QCheckBox(page);
        named(chkSaveMessagesInSendJournal, QStringLiteral("chkSaveMessagesInSendJournal"));
        chkSaveMessagesInSendJournal->setChecked(true);
        grid->addWidget(lblUserkey, 0, 0);
        grid->addWidget(txtUserkey, 0, 1);
        grid->addWidget(lblPassword, 1, 0);
        grid->addWidget(txtPassword, 1, 1);
        grid->addWidget(lblOriginator, 2, 0);
        grid->addWidget(txtOriginator, 2, 1);
        grid->addWidget(cmdOriginatorCheck, 2, 2);
        grid->addWidget(chkSaveMessagesInSendJournal, 3, 0, 1, 3);
        grid->setRowStretch(4, 1);
        tabSettings->addTab(page, QString());
    }

    // Page 1: the language.
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        // The array index is the language number itself, as FormLoad, ChosenLanguage and
        // OnLanguageClick use it. The two buttons share a parent, which makes them exclude each
        // other.
        for (int i = 1; i <= 2; ++i) {
            optLanguage[i] = new QRadioButton(page);
            named(optLanguage[i], ArrayName("optLanguage", i));
            column->addWidget(optLanguage[i]);
        }
        column->addStretch(1);
        tabSettings->addTab(page, QString());
    }

    // Page 2: the individual font.
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        lblFontPreview = new QLabel(page);
        named(lblFontPreview, QStringLiteral("lblFontPreview"));
        lblFontPreview->setMinimumHeight(60);
        lblFontPreview->setFrameShape(QFrame::StyledPanel);
        chkUseIndividualFont = new QCheckBox(page);
        named(chkUseIndividualFont, QStringLiteral("chkUseIndividualFont"));
        cmdSelectFont = new QPushButton(page);
        named(cmdSelectFont, QStringLiteral("cmdSelectFont"));
        cmdSelectFont->setAutoDefault(false);
        column->addWidget(lblFontPreview);
        column->addWidget(chkUseIndividualFont);
        column->addWidget(cmdSelectFont, 0, Qt::AlignLeft);
        column->addStretch(1);
        tabSettings->addTab(page, QString());
    }

    // Page 3: the SMS types; element 0 is part of the design, the edition loads the others.
    {
        smsTypePage_ = new QWidget;
        smsTypeColumn_ = new QVBoxLayout(smsTypePage_);
        // The stretch goes in first and check boxes are inserted before it, so it stays last and
        // keeps the boxes together at the top.
        smsTypeColumn_->addStretch(1);
        chkSMSTypeEnabled[0] = new QCheckBox(smsTypePage_);
        named(chkSMSTypeEnabled[0], ArrayName("chkSMSTypeEnabled", 0));
        smsTypeColumn_->insertWidget(0, chkSMSTypeEnabled[0]);
        tabSettings->addTab(smsTypePage_, QString());
    }

    // Page 4: the user-defined field names.
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        fraJobRemarks = new QGroupBox(page);
        named(fraJobRemarks, QStringLiteral("fraJobRemarks"));
        auto* jobGrid = new QGridLayout(fraJobRemarks);
        for (int n = 1; n <= 6; ++n) {
            lblJobRemarks[n] = new QLabel(fraJobRemarks);
            named(lblJobRemarks[n], ArrayName("lblJobRemarks", n));
            txtJobRemarks[n] = new QLineEdit(fraJobRemarks);
            named(txtJobRemarks[n], ArrayName("txtJobRemarks", n));
            txtJobRemarks[n]->setMaxLength(100);
            jobGrid->addWidget(lblJobRemarks[n], n - 1, 0);
            jobGrid->addWidget(txtJobRemarks[n], n - 1, 1);
        }
        fraPhonebook = new QGroupBox(page);
        named(fraPhonebook, QStringLiteral("fraPhonebook"));
        auto* phonebookGrid = new QGridLayout(fraPhonebook);
        for (int n = 1; n <= 3; ++n) {
            lblPhonebookVariableField[n] = new QLabel(fraPhonebook);
            named(lblPhonebookVariableField[n], ArrayName("lblPhonebookVariableField", n));
            txtPhonebookVariableField[n] = new QLineEdit(fraPhonebook);
            named(txtPhonebookVariableField[n], ArrayName("txtPhonebookVariableField", n));
            txtPhonebookVariableField[n]->setMaxLength(100);
            phonebookGrid->addWidget(lblPhonebookVariableField[n], n - 1, 0);
            phonebookGrid->addWidget(txtPhonebookVariableField[n], n - 1, 1);
        }
        column->addWidget(fraJobRemarks);
        column->addWidget(fraPhonebook);
        column->addStretch(1);
        tabSettings->addTab(page, QString());
    }

    // Page 5: the validity period.
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);

        fraSingleSMS = new QGroupBox(page);
        named(fraSingleSMS, QStringLiteral("fraSingleSMS"));
        auto* single = new QGridLayout(fraSingleSMS);
        chkSingleSMSUseUserDefinedLifeTime = new QCheckBox(fraSingleSMS);
        named(chkSingleSMSUseUserDefinedLifeTime, QStringLiteral("chkSingleSMSUseUserDefinedLifeTime"));
        optSingleSMSUseSpecificSettingsAsLifeTime = new QRadioButton(fraSingleSMS);
        named(optSingleSMSUseSpecificSettingsAsLifeTime, QStringLiteral("optSingleSMSUseSpecificSettingsAsLifeTime"));
        // Gives the group a selected option from the start. FormLoad selects one only for the
        // stored modes 1 and 2, so another stored mode would otherwise leave the group without a
        // choice.
        optSingleSMSUseSpecificSettingsAsLifeTime->setChecked(true);
        lblSingleSMSSpecificLifeTime = new QLabel(fraSingleSMS);
        named(lblSingleSMSSpecificLifeTime, QStringLiteral("lblSingleSMSSpecificLifeTime"));
        txtSingleSMSSpecificSettingLifeTime = new QLineEdit(fraSingleSMS);
        named(txtSingleSMSSpecificSettingLifeTime, QStringLiteral("txtSingleSMSSpecificSettingLifeTime"));
        cboSingleSMSSpecificSettingLifeTimeUnit = new QComboBox(fraSingleSMS);
        named(cboSingleSMSSpecificSettingLifeTimeUnit, QStringLiteral("cboSingleSMSSpecificSettingLifeTimeUnit"));
        optSingleSMSUseSingleshotAsLifeTime = new QRadioButton(fraSingleSMS);
        named(optSingleSMSUseSingleshotAsLifeTime, QStringLiteral("optSingleSMSUseSingleshotAsLifeTime"));
        chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes = new QCheckBox(fraSingleSMS);
        named(chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes,
              QStringLiteral("chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes"));
        // Hidden for good, because SetTabVisibility leaves this box and its periodic counterpart
        // out of its list. Both are still loaded by FormLoad and written on save, so their stored
        // values survive a save.
        chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->setVisible(false);
        single->addWidget(chkSingleSMSUseUserDefinedLifeTime, 0, 0, 1, 4);
        single->addWidget(optSingleSMSUseSpecificSettingsAsLifeTime, 1, 0, 1, 4);
        single->addWidget(lblSingleSMSSpecificLifeTime, 2, 1);
        single->addWidget(txtSingleSMSSpecificSettingLifeTime, 2, 2);
        single->addWidget(cboSingleSMSSpecificSettingLifeTimeUnit, 2, 3);
        single->addWidget(optSingleSMSUseSingleshotAsLifeTime, 3, 0, 1, 4);
        single->addWidget(chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes, 4, 0, 1, 4);
        // Column 0 is empty in the row of the value and its unit, so its 20 pixels indent that row
        // below the option it belongs to.
        single->setColumnMinimumWidth(0, 20);

        fraPeriodicSMS = new QGroupBox(page);
        named(fraPeriodicSMS, QStringLiteral("fraPeriodicSMS"));
        auto* periodic = new QGridLayout(fraPeriodicSMS);
        chkPeriodicSMSUseUserDefinedLifeTime = new QCheckBox(fraPeriodicSMS);
        named(chkPeriodicSMSUseUserDefinedLifeTime, QStringLiteral("chkPeriodicSMSUseUserDefinedLifeTime"));
        optPeriodicSMSUseWaitingTimeAsLifeTime = new QRadioButton(fraPeriodicSMS);
        named(optPeriodicSMSUseWaitingTimeAsLifeTime, QStringLiteral("optPeriodicSMSUseWaitingTimeAsLifeTime"));
        // Waiting time is the initial choice here, and it stays selected when the stored mode is
        // none of 1, 2 and 3.
        optPeriodicSMSUseWaitingTimeAsLifeTime->setChecked(true);
        optPeriodicSMSUseSpecificSettingsAsLifeTime = new QRadioButton(fraPeriodicSMS);
        named(optPeriodicSMSUseSpecificSettingsAsLifeTime,
              QStringLiteral("optPeriodicSMSUseSpecificSettingsAsLifeTime"));
        lblPeriodicSMSSpecificLifeTime = new QLabel(fraPeriodicSMS);
        named(lblPeriodicSMSSpecificLifeTime, QStringLiteral("lblPeriodicSMSSpecificLifeTime"));
        txtPeriodicSMSSpecificSettingLifeTime = new QLineEdit(fraPeriodicSMS);
        named(txtPeriodicSMSSpecificSettingLifeTime, QStringLiteral("txtPeriodicSMSSpecificSettingLifeTime"));
        cboPeriodicSMSSpecificSettingLifeTimeUnit = new QComboBox(fraPeriodicSMS);
        named(cboPeriodicSMSSpecificSettingLifeTimeUnit, QStringLiteral("cboPeriodicSMSSpecificSettingLifeTimeUnit"));
        optPeriodicSMSUseSingleshotAsLifeTime = new QRadioButton(fraPeriodicSMS);
        named(optPeriodicSMSUseSingleshotAsLifeTime, QStringLiteral("optPeriodicSMSUseSingleshotAsLifeTime"));
        chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes = new QCheckBox(fraPeriodicSMS);
        named(chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes,
              QStringLiteral("chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes"));
        chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->setVisible(false);
        periodic->addWidget(chkPeriodicSMSUseUserDefinedLifeTime, 0, 0, 1, 4);
        periodic->addWidget(optPeriodicSMSUseWaitingTimeAsLifeTime, 1, 0, 1, 4);
        periodic->addWidget(optPeriodicSMSUseSpecificSettingsAsLifeTime, 2, 0, 1, 4);
        periodic->addWidget(lblPeriodicSMSSpecificLifeTime, 3, 1);
        periodic->addWidget(txtPeriodicSMSSpecificSettingLifeTime, 3, 2);
        periodic->addWidget(cboPeriodicSMSSpecificSettingLifeTimeUnit, 3, 3);
        periodic->addWidget(optPeriodicSMSUseSingleshotAsLifeTime, 4, 0, 1, 4);
        periodic->addWidget(chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes, 5, 0, 1, 4);
        periodic->setColumnMinimumWidth(0, 20);

        column->addWidget(fraSingleSMS);
        column->addWidget(fraPeriodicSMS);
        column->addStretch(1);
        tabSettings->addTab(page, QString());
    }

    // Page 6: the host list.
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        fraIPConfiguration = new QGroupBox(page);
        named(fraIPConfiguration, QStringLiteral("fraIPConfiguration"));
        auto* options = new QVBoxLayout(fraIPConfiguration);
        for (int i = 1; i <= 2; ++i) {
            optIPConfiguration[i] = new QRadioButton(fraIPConfiguration);
            named(optIPConfiguration[i], ArrayName("optIPConfiguration", i));
            options->addWidget(optIPConfiguration[i]);
        }
        // FormLoad changes this only for a stored value of 1 or 2, so with another value the first
        // option stays selected, and a save then writes 1.
        optIPConfiguration[1]->setChecked(true);
        column->addWidget(fraIPConfiguration);
        column->addStretch(1);
        tabSettings->addTab(page, QString());
    }

    // The buttons below the pages.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdOk = new QPushButton(this);
    named(cmdOk, QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(this);
    named(cmdCancel, QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    root->addLayout(buttons);

    // The signals are connected after everything is built. Adding the first tab already makes it
    // the current one, and an earlier connection would run OnTabClick while later pages have no
    // controls yet.
    connect(tabSettings, &QTabWidget::currentChanged, this, &frmSettings::OnTabClick);
    for (int i = 1; i <= 2; ++i) {
        // clicked comes from the user and not from setChecked, so FormLoad can select the stored
        // language without broadcasting it to the loaded windows.
        connect(optLanguage[i], &QRadioButton::clicked, this, [this, i] { OnLanguageClick(i); });
    }
    connect(cmdSelectFont, &QPushButton::clicked, this, &frmSettings::OnSelectFontClick);
    connect(cmdOriginatorCheck, &QPushButton::clicked, this, &frmSettings::OnOriginatorCheckClick);
    // toggled also fires for setChecked, and for the option that goes off when another one is
    // chosen. The rule may therefore run several times for one click, which does no harm as it
    // recomputes everything from the current states.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{chkSingleSMSUseUserDefinedLifeTime,
                                                                      optSingleSMSUseSpecificSettingsAsLifeTime,
                                                                      optSingleSMSUseSingleshotAsLifeTime}) {
        connect(b, &QAbstractButton::toggled, this, &frmSettings::ApplySingleSMSEnablingRule);
    }
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             chkPeriodicSMSUseUserDefinedLifeTime, optPeriodicSMSUseWaitingTimeAsLifeTime,
             optPeriodicSMSUseSpecificSettingsAsLifeTime, optPeriodicSMSUseSingleshotAsLifeTime}) {
        connect(b, &QAbstractButton::toggled, this, &frmSettings::ApplyPeriodicSMSEnablingRule);
    }
    connect(cmdOk, &QPushButton::clicked, this, &frmSettings::OnOkClick);
    // Escape and the close box of a QDialog lead to reject() as well, so each of these ways out
    // restores the language.
    connect(cmdCancel, &QPushButton::clicked, this, &frmSettings::reject);
}

// Creates the check box on the first call for an index and only adjusts its width on later ones,
// so it can run on every FormLoad. The position arguments are ignored because the boxes stand in
// one column. An index outside the array does nothing.
void frmSettings::PlaceSMSTypeCheckBox(int index, int /*left*/, int /*top*/, int width) {
    if (index < 0 || index >= kSMSTypeCheckBoxSlots) return;
    QCheckBox*& box = chkSMSTypeEnabled[index];
    if (!ControlExists(box)) {
        box = new QCheckBox(smsTypePage_);
        box->setObjectName(ArrayName("chkSMSTypeEnabled", index));
        // One column in element order (the order of their tops).
        int position = 0;
        // The position is the number of existing boxes with a lower index. With elements 0, 1 and
        // 3 present, element 2 is inserted at position 2, before element 3 and before the closing
        // stretch.
        for (int k = 0; k < index; ++k) position += ControlExists(chkSMSTypeEnabled[k]) ? 1 : 0;
        smsTypeColumn_->insertWidget(position, box);
    }
    // The width is given in twips, and a negative one leaves the box's minimum width as it is.
    if (width >= 0) box->setMinimumWidth(ui::TwipsToPixelsX(width));
}

// Asks an edition property for the sake of what the call does. The number, text and flag it hands
// back are dropped.
void frmSettings::EditionHook(int item, int16_t value) {
    int32_t number = 0;
    QString text;
    int16_t flag = 0;
    GetReleaseVersionProperty(edition_, item, value, number, text, flag);
}

// Sets the controls back to the current settings and drops edits that were not saved. It runs from
// the constructor, when a closed dialog is shown again and on each FormActivate, so each step has
// to bear repetition.
void frmSettings::FormLoad() {
    ui::RegisterForm(this);
    EditionHook(kSettingsDialogLoadHook);
    EditionHook(kSMSTypeCheckBoxesLayout);

    ApplyFontSettings(state_, *this);
    // Has to come before the values are set. It runs AdjustLanguageSettings, which fills the unit
    // lists that SelectUnit needs below. It comes after the edition's check boxes and the font
    // settings, so that the measured sizes take them in.
    ReserveRoomForEveryLanguage();
    SetTabOrder(*this);

    chkUseIndividualFont->setChecked(state_.UserFont.SpecificFontUsed);
    // The account values come from the callbacks given to the constructor and not from state_, so
    // the dialog shows what those boxes hold at this moment.
    txtUserkey->setText(Read(accountBoxes_.userkey));
    txtPassword->setText(Read(accountBoxes_.password));
    txtOriginator->setText(Read(accountBoxes_.originator));
    chkSaveMessagesInSendJournal->setChecked(state_.SaveMessagesInSendJournal);
    // Another language number selects nothing. ChosenLanguage then returns 0 and a save leaves the
    // stored language alone, unless the user picks one.
    if (state_.Language == 1 || state_.Language == 2) optLanguage[state_.Language]->setChecked(true);
    if (state_.IPConfiguration == 1 || state_.IPConfiguration == 2) {
        optIPConfiguration[state_.IPConfiguration]->setChecked(true);
    }

    cmDlgFonts.name = state_.UserFont.FontName;
    // FontSize passes through single precision so that the chooser starts with a size such as 10.3
    // and not with a long tail of digits.
    cmDlgFonts.size = SingleToDouble(state_.UserFont.FontSize);
    cmDlgFonts.bold = state_.UserFont.FontBold;
    cmDlgFonts.italic = state_.UserFont.FontItalic;
    ShowChooserFontInPreview(false);

    // Handles the elements with a fixed settings key, 0 to 8. Boxes the edition has not placed are
    // passed over, and elements from 9 up are not touched by this loop.
    for (int i = 0; i < kSMSTypeCheckBoxCount; ++i) {
        if (ControlExists(chkSMSTypeEnabled[i])) chkSMSTypeEnabled[i]->setChecked(state_.SMSTypeSwitch(i));
    }
    EditionHook(kSettingsDialogValuesHook);

    // AdjustLanguageSettings has already put the same captions into these boxes during the
    // measuring above; here they are set once more together with the other values.
    for (int n = 1; n <= 6; ++n) txtJobRemarks[n]->setText(GetJobRemarksFieldCaption(settings_, state_.Language, n));
    for (int n = 1; n <= 3; ++n) {
        txtPhonebookVariableField[n]->setText(GetPhonebookVariableFieldCaption(settings_, state_.Language, n));
    }

    const ValidityPeriodSettingsRecord& v = state_.ValidityPeriodSettings;
    chkSingleSMSUseUserDefinedLifeTime->setChecked(v.SingleSMSUseUserDefinedLifeTime);
    chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->setChecked(
        v.SingleSMSUseUDSettingsOnlyForSpecificSMSTypes);
    // Stored mode 1 stands for the specific value and 2 for single shot. Another number leaves the
    // selected option as it is.
    if (v.SingleSMSValidityPeriodMode == 1) optSingleSMSUseSpecificSettingsAsLifeTime->setChecked(true);
    if (v.SingleSMSValidityPeriodMode == 2) optSingleSMSUseSingleshotAsLifeTime->setChecked(true);
    txtSingleSMSSpecificSettingLifeTime->setText(QString::number(v.SingleSMSSpecificSettingLifeTime));
    SelectUnit(*cboSingleSMSSpecificSettingLifeTimeUnit, v.SingleSMSSpecificSettingLifeTimeUnit);

    chkPeriodicSMSUseUserDefinedLifeTime->setChecked(v.PeriodicSMSUseUserDefinedLifeTime);
    chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->setChecked(
        v.PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes);
    // The numbers do not follow the order of the options on the page: 1 is the specific value, 2
    // is single shot and 3 is the waiting time. SaveGeneralSettingsIntoDatabase writes the same
    // numbers, so both places have to change together.
    if (v.PeriodicSMSValidityPeriodMode == 1) optPeriodicSMSUseSpecificSettingsAsLifeTime->setChecked(true);
    if (v.PeriodicSMSValidityPeriodMode == 2) optPeriodicSMSUseSingleshotAsLifeTime->setChecked(true);
    if (v.PeriodicSMSValidityPeriodMode == 3) optPeriodicSMSUseWaitingTimeAsLifeTime->setChecked(true);
    txtPeriodicSMSSpecificSettingLifeTime->setText(QString::number(v.PeriodicSMSSpecificSettingLifeTime));
    SelectUnit(*cboPeriodicSMSSpecificSettingLifeTimeUnit, v.PeriodicSMSSpecificSettingLifeTimeUnit);

    // toggled is emitted only when a state changes. If the loaded values equal what the buttons
    // already showed, no handler has run, so both rules are applied explicitly.
    ApplySingleSMSEnablingRule();
    ApplyPeriodicSMSEnablingRule();
}

// Brings the dialog to its starting state: centred, reloaded and on the first page. Edits not yet
// saved are lost.
void frmSettings::FormActivate() {
    CenterForm(*this);
    FormLoad();
    {
        // currentChanged is emitted only if the page really changes. Blocking it and calling
        // OnTabClick directly updates the controls exactly once, whether or not page 0 was already
        // on view.
        const QSignalBlocker blocker(tabSettings);
        tabSettings->setCurrentIndex(0);
    }
    OnTabClick(0);
}

void frmSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!ui::IsFormLoaded(this)) FormLoad();  // shown again after it was closed
    // The test against this keeps the dialog from becoming its own transient parent when the owner
    // lies inside it.
    if (owner_ && owner_->window() != this) {
        QWidget* ownerWindow = owner_->window();
        // The transient parent gives the parentless dialog its place in front of the owner's
        // window. Native handles exist only once a window has been created, which is why this is
        // done on showing and not in the constructor.
        if (windowHandle() && ownerWindow->windowHandle())
            windowHandle()->setTransientParent(ownerWindow->windowHandle());
    }
    // The dialog becomes the active form when it is first shown; switching back to the program
    // from another one does not reload it.
    if (!activated_) {
        // Set before the activation starts, so that another show event arriving meanwhile does not
        // activate the dialog a second time.
        activated_ = true;
        FormActivate();
        // The password box is empty when the stored password cannot be opened: the user learns
        // why, with the key file named, when the dialog opens.
        try {
            ReportUnreadableStoredPassword(state_, settings_, this);
        } catch (const vb::VbError& e) {
            ShowErrorOccurred(state_, e.Description(), this);
        }
    }
}

// accept() and reject() both end here. Unregistering takes the form off the list of loaded forms,
// and clearing activated_ makes the next showing load and activate it afresh.
void frmSettings::done(int result) {
    ui::UnregisterForm(this);
    activated_ = false;
    QDialog::done(result);
}

// Puts all captions into the given language without touching state_.Language, so it serves the
// preview, the measuring and the final language alike. The edition's own controls get their texts
// through the language hook.
void frmSettings::AdjustLanguageSettings(int16_t nLanguage) {
    auto text = [nLanguage](int n) { return GetLanguageText(nLanguage, n); };

    setWindowTitle(text(51));
    // The position in this array is the page index, in the order in which BuildControls adds the
    // pages.
    static constexpr int kPageCaptions[7] = {52, 53, 58, 61, 73, 681, 870};
    for (int page = 0; page < 7; ++page) tabSettings->setTabText(page, text(kPageCaptions[page]));
    // Setting the tab texts above has removed the line breaks of an earlier fit, so the fit has to
    // be made again for the new captions.
    FitPageCaptions();
    lblUserkey->setText(text(54));
    lblPassword->setText(text(55));
    lblOriginator->setText(text(56));
    chkSaveMessagesInSendJournal->setText(text(57));
    optLanguage[1]->setText(text(3));
    optLanguage[2]->setText(text(4));
    fraIPConfiguration->setTitle(text(871));
    for (int i = 1; i <= 2; ++i) {
        // Option 1 is asked for with 1001 and option 2 with 1002. The answer comes back in
        // caption.
        int16_t code = static_cast<int16_t>(1000 + i);
        int32_t language = nLanguage;
        QString caption;
        int16_t flag = 0;
        GetReleaseVersionProperty(edition_, kPortOptionText, code, language, caption, flag);
        optIPConfiguration[i]->setText(caption);
    }
    chkUseIndividualFont->setText(text(59));
    cmdSelectFont->setText(text(60));

    for (int i = 0; i < kSMSTypeCheckBoxCount; ++i) {
        if (ControlExists(chkSMSTypeEnabled[i])) chkSMSTypeEnabled[i]->setText(text(kSMSTypeCaptionTexts[i]));
    }
    EditionHook(kSettingsDialogLanguageHook, nLanguage);

    cmdOk->setText(text(71));
    cmdCancel->setText(text(72));
    fraJobRemarks->setTitle(text(74));
    // The labels use texts 561 to 566, one for each n.
    for (int n = 1; n <= 6; ++n) lblJobRemarks[n]->setText(text(560 + n));
    // The name boxes show the stored names in the language (what was typed there is replaced).
    for (int n = 1; n <= 6; ++n) txtJobRemarks[n]->setText(GetJobRemarksFieldCaption(settings_, nLanguage, n));
    for (int n = 1; n <= 3; ++n) {
        txtPhonebookVariableField[n]->setText(GetPhonebookVariableFieldCaption(settings_, nLanguage, n));
    }
    fraPhonebook->setTitle(text(75));
    // The three labels use texts 76 to 78.
    for (int n = 1; n <= 3; ++n) lblPhonebookVariableField[n]->setText(text(75 + n));

    AdjustValidityTexts(nLanguage);
}

void frmSettings::ReserveRoomForEveryLanguage() {
    // The dialog has a fixed size, its layout's: the captions of a language and the controls of
    // the page on view would set it, and a preview in a language of shorter captions would narrow
    // it and move its buttons (a click where Save was would hit Cancel). Each language in turn,
    // with each page's controls on view, gives its sizes; the largest stay.
    QSize pages = tabSettings->minimumSize();
    int ok = 0;
    int cancel = 0;
    // state_.Language may repeat 1 or 2. The repeated round adds nothing to the sizes, but it
    // leaves the captions in the right language.
    for (const int16_t language : {int16_t{1}, int16_t{2}, state_.Language}) {
        AdjustLanguageSettings(language);  // the dialog's own language last
        for (int page = 0; page < tabSettings->count(); ++page) {
            // Called directly and not by changing the page, so the controls of each page are
            // switched on for measuring while the current tab stays the same.
            OnTabClick(page);
            // The tab row's whole width counts (the widget's own hint is bounded by the screen).
            pages = pages.expandedTo(tabSettings->sizeHint()).expandedTo(tabSettings->minimumSizeHint());
        }
        ok = std::max(ok, cmdOk->sizeHint().width());
        cancel = std::max(cancel, cmdCancel->sizeHint().width());
    }
    // The loop ended with the controls of the last page switched on, so the page really on view
    // gets its controls back.
    OnTabClick(tabSettings->currentIndex());
    tabSettings->setMinimumSize(pages);
    cmdOk->setMinimumWidth(ok);
    cmdCancel->setMinimumWidth(cancel);
}

// Breaks captions into two lines, the widest first, until the tab row fits the screen. A caption
// that already has a line break is not chosen again, so the loop ends after one round per tab at
// the latest.
void frmSettings::FitPageCaptions() {
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Room for the row: the screen less the dialog's margins, the tab control's border and the
    // window frame.
    const QMargins margins = layout() != nullptr ? layout()->contentsMargins() : QMargins();
    constexpr int kFrameAllowance = 40;
    const int room = screen->availableGeometry().width() - margins.left() - margins.right() - kFrameAllowance;
    QTabBar* bar = tabSettings->tabBar();
    const QFontMetrics metrics(bar->font());
    while (bar->sizeHint().width() > room) {
        int widest = -1;
        int widestWidth = 0;
        for (int i = 0; i < bar->count(); ++i) {
            const QString caption = bar->tabText(i);
            const int w = metrics.horizontalAdvance(caption);
            // Only a caption in one line with a blank can be broken. The comparison with zero at
            // the start also passes over captions without any width.
            if (!caption.contains(QLatin1Char('\n')) && caption.contains(QLatin1Char(' ')) && w > widestWidth) {
                widest = i;
                widestWidth = w;
            }
        }
        // Nothing is left to break, so the row stays wider than the room and the captions stay
        // whole.
        if (widest < 0) return;
        // The blank that leaves the longer of the two lines shortest.
        const QString caption = bar->tabText(widest);
        qsizetype best = -1;
        int bestWidth = 0;
        // With letters of equal width, "aa bbb cccc" gives a longer line of 8 when broken at the
        // first blank and of 6 at the second, so the second is taken. On a tie the earlier blank
        // stays, because only a smaller width replaces it.
        for (qsizetype at = caption.indexOf(QLatin1Char(' ')); at >= 0;
             at = caption.indexOf(QLatin1Char(' '), at + 1)) {
            const int longer =
                std::max(metrics.horizontalAdvance(caption.left(at)), metrics.horizontalAdvance(caption.mid(at + 1)));
            if (best < 0 || longer < bestWidth) {
                best = at;
                bestWidth = longer;
            }
        }
        // The line break takes the place of the blank. The tab bar's size hint changes with the
        // new text, so the loop condition measures the row again.
        bar->setTabText(widest, caption.left(best) + QLatin1Char('\n') + caption.mid(best + 1));
    }
}

// The typed numbers are not touched and the lists keep their selected unit, so a language preview
// does not lose validity edits. The user-defined field names, by contrast, are replaced in
// AdjustLanguageSettings.
void frmSettings::AdjustValidityTexts(int16_t nLanguage) {
    auto text = [nLanguage](int n) { return GetLanguageText(nLanguage, n); };
    fraSingleSMS->setTitle(text(682));
    chkSingleSMSUseUserDefinedLifeTime->setText(text(683));
    optSingleSMSUseSpecificSettingsAsLifeTime->setText(text(685));
    lblSingleSMSSpecificLifeTime->setText(text(686));
    RefillUnitList(*cboSingleSMSSpecificSettingLifeTimeUnit, nLanguage);
    optSingleSMSUseSingleshotAsLifeTime->setText(text(687));
    ApplySingleSMSEnablingRule();

    fraPeriodicSMS->setTitle(text(691));
    chkPeriodicSMSUseUserDefinedLifeTime->setText(text(692));
    optPeriodicSMSUseWaitingTimeAsLifeTime->setText(text(694));
    optPeriodicSMSUseSpecificSettingsAsLifeTime->setText(text(695));
    lblPeriodicSMSSpecificLifeTime->setText(text(696));
    RefillUnitList(*cboPeriodicSMSSpecificSettingLifeTimeUnit, nLanguage);
    ApplyPeriodicSMSEnablingRule();
    optPeriodicSMSUseSingleshotAsLifeTime->setText(text(697));
}

// The check box governs the options, and the value row also needs the option for a specific value.
// Controls are only disabled: their contents stay, and a save still writes the selected mode, the
// value and the unit while the check box is off.
void frmSettings::ApplySingleSMSEnablingRule() {
    const bool on = chkSingleSMSUseUserDefinedLifeTime->isChecked();
    const bool value = on && optSingleSMSUseSpecificSettingsAsLifeTime->isChecked();
    optSingleSMSUseSpecificSettingsAsLifeTime->setEnabled(on);
    optSingleSMSUseSingleshotAsLifeTime->setEnabled(on);
    chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->setEnabled(on);
    lblSingleSMSSpecificLifeTime->setEnabled(value);
    txtSingleSMSSpecificSettingLifeTime->setEnabled(value);
    cboSingleSMSSpecificSettingLifeTimeUnit->setEnabled(value);
}

// Works like the rule for single messages, with the waiting time as a third option. That option
// needs no value, so selecting it disables the value row.
void frmSettings::ApplyPeriodicSMSEnablingRule() {
    const bool on = chkPeriodicSMSUseUserDefinedLifeTime->isChecked();
    const bool value = on && optPeriodicSMSUseSpecificSettingsAsLifeTime->isChecked();
    optPeriodicSMSUseWaitingTimeAsLifeTime->setEnabled(on);
    optPeriodicSMSUseSpecificSettingsAsLifeTime->setEnabled(on);
    optPeriodicSMSUseSingleshotAsLifeTime->setEnabled(on);
    chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->setEnabled(on);
    lblPeriodicSMSSpecificLifeTime->setEnabled(value);
    txtPeriodicSMSSpecificSettingLifeTime->setEnabled(value);
    cboPeriodicSMSSpecificSettingLifeTimeUnit->setEnabled(value);
}

// Shows the controls of the chosen page and hides those of the other six. With the index -1, which
// Qt gives when no page is current, all pages have their controls hidden.
void frmSettings::OnTabClick(int index) {
    SetTabVisibility(static_cast<int16_t>(index), true);
    for (int n = 0; n <= 6; ++n) {
        if (n != index) SetTabVisibility(static_cast<int16_t>(n), false);
    }
}

// Switches the controls on a page, not the page widget. A control added to a page has to be listed
// here too, or it stays visible while the page is measured and switched. Numbers without a page do
// nothing.
void frmSettings::SetTabVisibility(int16_t nTab, bool bVisible) {
    switch (nTab) {
        case 0:
            for (QWidget* w :
                 std::initializer_list<QWidget*>{lblUserkey, txtUserkey, lblPassword, txtPassword, lblOriginator,
                                                 txtOriginator, cmdOriginatorCheck, chkSaveMessagesInSendJournal}) {
                SetShown(w, bVisible);
            }
            break;
        case 1:
            SetShown(optLanguage[1], bVisible);
            SetShown(optLanguage[2], bVisible);
            break;
        case 2:
            SetShown(lblFontPreview, bVisible);
            SetShown(chkUseIndividualFont, bVisible);
            SetShown(cmdSelectFont, bVisible);
            break;
        case 3:
            // Runs over the whole array, so boxes placed by the edition beyond the first nine are
            // included, and empty slots are passed over.
            for (QCheckBox* box : chkSMSTypeEnabled) {
                if (ControlExists(box)) box->setVisible(bVisible);
            }
            break;
        case 4:
            SetShown(fraJobRemarks, bVisible);
            for (int n = 1; n <= 6; ++n) {
                SetShown(lblJobRemarks[n], bVisible);
                SetShown(txtJobRemarks[n], bVisible);
            }
            SetShown(fraPhonebook, bVisible);
            for (int n = 1; n <= 3; ++n) {
                SetShown(lblPhonebookVariableField[n], bVisible);
                SetShown(txtPhonebookVariableField[n], bVisible);
            }
            break;
        case 5: {
            int16_t value = 0;
            int32_t number = 0;
            QString text;
            // The wish goes in as -1 for visible and 0 for hidden, the values of a Visual Basic
            // Boolean. The property call can change the flag, and what comes back decides, so the
            // edition has the last word on this page.
            int16_t flag = bVisible ? -1 : 0;
            GetReleaseVersionProperty(edition_, kValidityPeriodTabHook, value, number, text, flag);
            const bool visible = flag != 0;
            // The two check boxes for specific SMS types stay hidden.
            for (QWidget* w : std::initializer_list<QWidget*>{
                     fraSingleSMS, chkSingleSMSUseUserDefinedLifeTime, optSingleSMSUseSpecificSettingsAsLifeTime,
                     lblSingleSMSSpecificLifeTime, txtSingleSMSSpecificSettingLifeTime,
                     cboSingleSMSSpecificSettingLifeTimeUnit, optSingleSMSUseSingleshotAsLifeTime, fraPeriodicSMS,
                     chkPeriodicSMSUseUserDefinedLifeTime, optPeriodicSMSUseWaitingTimeAsLifeTime,
                     optPeriodicSMSUseSpecificSettingsAsLifeTime, lblPeriodicSMSSpecificLifeTime,
                     txtPeriodicSMSSpecificSettingLifeTime, cboPeriodicSMSSpecificSettingLifeTimeUnit,
                     optPeriodicSMSUseSingleshotAsLifeTime}) {
                SetShown(w, visible);
            }
            break;
        }
        case 6:
            SetShown(fraIPConfiguration, bVisible);
            SetShown(optIPConfiguration[1], bVisible);
            SetShown(optIPConfiguration[2], bVisible);
            break;
        default:
            break;
    }
}

// This is a preview only. The choice is stored when OK is clicked, and reject() broadcasts the
// language of the state to undo it.
void frmSettings::OnLanguageClick(int index) {
    // Every loaded window, this one included, shows the language; the setting stays as it is.
    ui::BroadcastAdjustLanguageSettings(static_cast<int16_t>(index));
}

// Starts from the label's present font and overwrites the parts the chooser knows. withEffects is
// false while loading and true after the font dialog, so strike-out and underline are applied only
// in the second case.
void frmSettings::ShowChooserFontInPreview(bool withEffects) {
    // A chooser without a name or size (no font chosen yet) leaves the label's own.
    QFont font = lblFontPreview->font();
    if (!cmDlgFonts.name.isEmpty()) font.setFamily(cmDlgFonts.name);
    if (cmDlgFonts.size > 0) font.setPointSizeF(cmDlgFonts.size);
    font.setBold(cmDlgFonts.bold);
    font.setItalic(cmDlgFonts.italic);
    if (withEffects) {
        font.setStrikeOut(cmDlgFonts.strikethrough);
        font.setUnderline(cmDlgFonts.underline);
    }
    lblFontPreview->setFont(font);
    // While no font is chosen the preview names the font it shows, the window's own.
    lblFontPreview->setText(cmDlgFonts.name.isEmpty() ? QFontInfo(font).family() : cmDlgFonts.name);
}

void frmSettings::OnSelectFontClick() {
    try {
        ui::FontDialogRequest request;
        request.initial = cmDlgFonts;
        request.owner = this;
        // A cancelled dialog returns no value and cmDlgFonts stays as it was. The choice lives in
        // that member until a save writes it to the store.
        if (const std::optional<ui::FontChoice> chosen = ui::Prompts().ShowFontDialog(request)) cmDlgFonts = *chosen;
        ShowChooserFontInPreview(true);
    } catch (const std::exception&) {
        // A failing font dialog leaves the preview as it was.
    }
}

void frmSettings::OnOriginatorCheckClick() {
    if (!openOriginatorCheck_) return;
    // The dialog can be destroyed while the originator check is open. The QPointer then becomes
    // null, and it has to be tested before isVisible(), which would otherwise be called on a
    // deleted object.
    const QPointer<frmSettings> guard(this);
    openOriginatorCheck_(txtOriginator->text(), this);
    // The dialog is the active form again: it reloads, dropping unsaved edits.
    if (guard && isVisible()) FormActivate();
}

int16_t frmSettings::ChosenLanguage() const {
    if (optLanguage[1]->isChecked()) return 1;
    if (optLanguage[2]->isChecked()) return 2;
    // Zero means that no option is selected; SaveGeneralSettingsIntoDatabase then falls back on
    // the current language for its texts.
    return 0;
}

// Tests the phonebook names and the job remark names as separate groups, so a name may occur once
// in each. On a problem it shows one message and returns false, and OnOkClick stops before
// anything is written.
bool frmSettings::CheckScreenInput() {
    bool duplicate = false;
    bool empty = false;
    auto checkGroup = [&](const auto& boxes, int first, int last) {
        std::set<QString> seen;
        for (int n = first; n <= last; ++n) {
            const QString name = NormalisedFieldName(boxes[n]->text());
            if (name.isEmpty()) empty = true;
            // insert reports false for a name already in the set. Two empty names in one group are
            // therefore duplicates as well, and the user gets message 79; message 80 appears when
            // the names are otherwise distinct and one is empty.
            if (!seen.insert(name).second) duplicate = true;
        }
    };
    checkGroup(txtPhonebookVariableField, 1, 3);
    checkGroup(txtJobRemarks, 1, 6);

    const int message = duplicate ? 79 : empty ? 80 : 0;
    if (message == 0) return true;
    ui::MsgBox(GetLanguageText(state_.Language, message), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical,
               ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
    return false;
}

// Writes what the controls show into the store and leaves state_ unchanged; OnOkClick reads the
// settings back afterwards. Failures leave as exceptions, which OnOkClick turns into messages.
void frmSettings::SaveGeneralSettingsIntoDatabase() {
    const int16_t language = ChosenLanguage();
    // With no language option selected (a stored language the dialog does not offer) Language
    // is not written, and the default captions and the warning are those of the current one.
    const int16_t textLanguage = language != 0 ? language : state_.Language;
    SettingsStore& s = settings_;

    // What a box shows in place of a stored value it cannot hold is never stored in its place:
    // a protected password that the key cannot open (now, or when the box was loaded) shows as
    // the empty text and stays stored until a password is entered; a user key or originator
    // longer than its box shows cut and stays whole while the box still shows its cut form.
    const bool keepPassword =
        txtPassword->text().isEmpty() && (s.PasswordReadAsUnopened() || s.UnreadableStoredPassword().has_value());
    // A stored key of 14 characters whose first 12 are still in the box is kept whole. Once the
    // user changes the text, the text in the box is stored.
    const bool keepUserkey = ShowsCutStoredText(*txtUserkey, keys::Userkey);
    const bool keepOriginator = ShowsCutStoredText(*txtOriginator, keys::Originator);

    // All or nothing: the password is protected before the first key is written, and the keys
    // are written in one transaction, so that a failure leaves every stored setting as it was.
    const QString password = keepPassword ? QString() : s.ProtectedPassword(txtPassword->text());
    // Leaving the function by an exception before Commit() discards everything written from here
    // on.
    db::Transaction transaction(s.Current());

    if (!keepUserkey) s.PutText(keys::Userkey, txtUserkey->text());
    if (!keepPassword) s.PutProtectedPassword(password);
    if (!keepOriginator) s.PutText(keys::Originator, txtOriginator->text());
    s.PutBoolean(keys::SaveMessagesInSendJournal, chkSaveMessagesInSendJournal->isChecked());
    if (language != 0) s.PutNumber(keys::Language, language);
    if (optIPConfiguration[1]->isChecked()) {
        s.PutNumber(keys::IPConfiguration, 1);
    } else if (optIPConfiguration[2]->isChecked()) {
        s.PutNumber(keys::IPConfiguration, 2);
    }
    // A box that does not exist says nothing about its SMS type, so the stored switch for it stays
    // unchanged.
    for (int i = 0; i < kSMSTypeCheckBoxCount; ++i) {
        if (ControlExists(chkSMSTypeEnabled[i])) {
            s.PutBoolean(keys::SMSTypeSwitches[i], chkSMSTypeEnabled[i]->isChecked());
        }
    }
    for (int i = kSMSTypeCheckBoxCount; i < kSMSTypeCheckBoxSlots; ++i) {
        if (!ControlExists(chkSMSTypeEnabled[i])) continue;
        // The keys of these elements come from the edition: element 9 uses the first property of
        // the table, 17, and element 14 the last, 64. The table has six entries, so an additional
        // slot needs an additional entry.
        const QString key = GetReleaseVersionText(edition_, kExtraSMSTypeKeyProperties[i - kSMSTypeCheckBoxCount]);
        s.PutBoolean(key, chkSMSTypeEnabled[i]->isChecked());
    }
    s.PutBoolean(keys::SpecificFontUsed, chkUseIndividualFont->isChecked());

    for (int n = 1; n <= 6; ++n)
        SaveJobRemarksFieldName(s, textLanguage, n, CleanFieldCaption(txtJobRemarks[n]->text()));
    for (int n = 1; n <= 3; ++n) {
        // A name equal to the default caption, texts 213 to 215, is stored as a marker and not as
        // text, so the field goes on showing the default of whichever language is chosen. A
        // language click refills the boxes in that language, so the comparison uses the same
        // language as the captions.
        const QString typed = txtPhonebookVariableField[n]->text();
        const QString stored =
            typed == GetLanguageText(textLanguage, 212 + n) ? keys::kDefaultCaption : CleanFieldCaption(typed);
        s.PutText(SettingKey(keys::PhonebookVariableField, n), stored);
    }

    s.PutText(keys::FontName, cmDlgFonts.name);
    // The size is brought to single precision again, so the value stored has the same short form
    // as the one loaded in FormLoad.
    s.PutNumber(keys::FontSize, SingleToDouble(cmDlgFonts.size));
    s.PutBoolean(keys::FontBold, cmDlgFonts.bold);
    s.PutBoolean(keys::FontItalic, cmDlgFonts.italic);
    s.PutBoolean(keys::FontStrikethru, cmDlgFonts.strikethrough);
    s.PutBoolean(keys::FontUnderline, cmDlgFonts.underline);

    // Collects whether the limits changed either validity pair. The user is told once at the end,
    // even if both were changed.
    bool corrected = false;

    const ValidityPeriod singleRead =
        ReadValidity(*txtSingleSMSSpecificSettingLifeTime, *cboSingleSMSSpecificSettingLifeTimeUnit);
    // The limited pair is what gets stored, and a difference from the pair read marks it as
    // corrected. This also happens while the user-defined life time is switched off, because value
    // and unit are written in any case.
    const ValidityPeriod single = LimitValidityPeriod(singleRead);
    corrected = corrected || single != singleRead;
    s.PutBoolean(keys::SingleSMSUseUserDefinedLifeTime, chkSingleSMSUseUserDefinedLifeTime->isChecked());
    s.PutBoolean(keys::SingleSMSUseUDSettingsOnlyForSpecificSMSTypes,
                 chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->isChecked());
    if (optSingleSMSUseSpecificSettingsAsLifeTime->isChecked()) {
        s.PutNumber(keys::SingleSMSValidityPeriodMode, 1);
    } else if (optSingleSMSUseSingleshotAsLifeTime->isChecked()) {
        s.PutNumber(keys::SingleSMSValidityPeriodMode, 2);
    }
    s.PutNumber(keys::SingleSMSSpecificSettingLifeTimeUnit, single.LifeTimeUnit);
    s.PutNumber(keys::SingleSMSSpecificSettingLifeTime, single.LifeTimeValue);

    const ValidityPeriod periodicRead =
        ReadValidity(*txtPeriodicSMSSpecificSettingLifeTime, *cboPeriodicSMSSpecificSettingLifeTimeUnit);
    const ValidityPeriod periodic = LimitValidityPeriod(periodicRead);
    corrected = corrected || periodic != periodicRead;
    s.PutBoolean(keys::PeriodicSMSUseUserDefinedLifeTime, chkPeriodicSMSUseUserDefinedLifeTime->isChecked());
    s.PutBoolean(keys::PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes,
                 chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->isChecked());
    // The counterpart of the mode numbers read in FormLoad: 3 for the waiting time, 1 for the
    // specific value, 2 for single shot.
    if (optPeriodicSMSUseWaitingTimeAsLifeTime->isChecked()) {
        s.PutNumber(keys::PeriodicSMSValidityPeriodMode, 3);
    } else if (optPeriodicSMSUseSpecificSettingsAsLifeTime->isChecked()) {
        s.PutNumber(keys::PeriodicSMSValidityPeriodMode, 1);
    } else if (optPeriodicSMSUseSingleshotAsLifeTime->isChecked()) {
        s.PutNumber(keys::PeriodicSMSValidityPeriodMode, 2);
    }
    s.PutNumber(keys::PeriodicSMSSpecificSettingLifeTimeUnit, periodic.LifeTimeUnit);
    s.PutNumber(keys::PeriodicSMSSpecificSettingLifeTime, periodic.LifeTimeValue);
    // The message about corrected values comes after the commit, so no transaction stays open
    // while a message box waits for the user.
    transaction.Commit();

    if (corrected) {
        ui::MsgBox(GetLanguageText(textLanguage, 698), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
    }
}

// True when the stored text is longer than the box allows and the box still shows exactly its
// beginning. Typing that same beginning again counts as unchanged too. A stored text that fits
// gives false and is saved in the normal way.
bool frmSettings::ShowsCutStoredText(const QLineEdit& box, const QString& key) {
    const QString stored = settings_.GetText(key);
    return stored.size() > box.maxLength() && box.text() == stored.left(box.maxLength());
}

// Called when protecting the password failed, before any setting was written. If the key file
// cannot be written the user is only told so; for the other problems a new key is offered.
void frmSettings::ReportKeyFileProblem(const os::KeyFileError& problem) {
    const auto text = [this](int n) { return GetLanguageText(state_.Language, n); };
    // Puts the path of the key file in place of the mark in the message text.
    const auto naming = [&text](int n, const QString& path) { return text(n).replace(kTextMark, path); };
    if (problem.KeyProblem() == os::KeyFileError::Problem::CannotWrite) {
        ui::MsgBox(naming(1023, problem.Path()), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        return;
    }
    // The key cannot open the stored password anyway; a new key makes the password storable
    // again once it is entered anew.
    const ui::MsgBoxResult answer =
        ui::MsgBox(naming(1020, problem.Path()) + vb::kCrLf + vb::kCrLf + text(1021), ui::MsgBoxButtons::YesNo,
                   ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button2, state_.ApplicationTitle, this);
    // The second button, No, is preselected, so pressing Enter does not replace the key.
    if (answer != ui::MsgBoxResult::Yes) return;
    try {
        // Making the new key can fail in its turn. That is reported with the path from the new
        // exception, and the dialog stays as it is.
        settings_.RenewProtectionKey();
    } catch (const os::KeyFileError& e) {
        ui::MsgBox(naming(1023, e.Path()), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        return;
    }
    ui::MsgBox(text(1022), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
               state_.ApplicationTitle, this);
    // Changing to page 0 also makes its controls visible through OnTabClick, so it has to come
    // before the focus is set. The settings are still unsaved at this point, and the user has to
    // click OK again.
    tabSettings->setCurrentIndex(0);
    txtPassword->setFocus();
    txtPassword->selectAll();
}

// Goes through check, save, read back and restyle in that order, and closes the dialog only when
// the first three have succeeded. Each failure returns early with the user's edits still in the
// controls.
void frmSettings::OnOkClick() {
    // The check has already shown its message, so nothing more is said here.
    if (!CheckScreenInput()) return;
    try {
        SaveGeneralSettingsIntoDatabase();
    } catch (const os::KeyFileError& e) {
        // Nothing is written; the dialog stays open.
        ReportKeyFileProblem(e);
        return;
    } catch (const vb::VbError& e) {
        // Nothing is written; the dialog stays open so that the user can try again or cancel. A
        // database moved away or deleted is told as every window tells it (FailureReport.h).
        if (ToldByDatabaseNotice(state_, e) || CurrentDatabaseLost(state_))
            ShowErrorOccurred(state_, e, this);
        else
            ShowErrorOccurred(state_, GetLanguageText(state_.Language, 1024) + vb::kCrLf + vb::kCrLf + e.Description(),
                              this);
        return;
    }
    try {
        // Refreshes state_ and the main window's view from what was just stored. It has to come
        // before the loop below, which takes the font and the language from state_.
        LoadGeneralSettingsFromDatabase(settings_, state_, mainWindowView_);
    } catch (const vb::VbError& e) {
        // Saved, but not read back: the dialog stays open.
        ShowErrorOccurred(state_, e.Description(), this);
        return;
    }
    // Brings the saved font and language to the loaded windows, this dialog among them as it is
    // still registered. Forms without the interface are reached through a Qt method of the same
    // name, if they have one.
    for (QWidget* form : ui::LoadedForms()) {
        ApplyFontSettings(state_, *form);
        if (auto* f = dynamic_cast<ui::FormInterface*>(form)) {
            f->AdjustLanguageSettings(state_.Language);
        } else if (form->metaObject()->indexOfMethod("AdjustLanguageSettings(int)") >= 0) {
            // The direct connection runs the method at once inside the loop. The argument type has
            // to be int to match the signature tested above, although the state holds a narrower
            // number.
            QMetaObject::invokeMethod(form, "AdjustLanguageSettings", Qt::DirectConnection,
                                      Q_ARG(int, state_.Language));
        }
    }
    // Leads to done(), which unregisters the form; the restyling above needs it to be still
    // registered.
    accept();
}

void frmSettings::reject() {
    // Takes back a language preview by broadcasting the language still in the state. This comes
    // before the base call, whose done() would unregister the dialog and so exclude it from the
    // broadcast.
    ui::BroadcastAdjustLanguageSettings(state_.Language);
    QDialog::reject();
}

}  // namespace client
