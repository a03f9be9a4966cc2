/*
 * Builds a modal entry form for one phone book record, checks the typed number against the numbers
 * already stored, and hands itself to a callback that does the storing. The constructor creates
 * the controls, fills in the captions and registers the form; the destructor takes it out of the
 * registry again. Saving runs in a fixed order: duplicate check, question to the user, callback,
 * then close. Leaving that order early keeps the dialog open with its input, while Cancel closes
 * it without reaching the callback.
 */
#include "mainwindow/frmPhonebookAddNew.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "foundation/ClientState.h"
#include "foundation/FailureReport.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/PhoneNumbers.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "ui/NamedWidget.h"
#include "ui/PromptService.h"

namespace client {
frmPhonebookAddNew::frmPhonebookAddNew(ClientState& state, RecordSaver saveNewRecord, QWidget* parent)
    : QDialog(parent), state_(state), saveNewRecord_(std::move(saveNewRecord)) {
    setObjectName(QStringLiteral("frmPhonebookAddNew"));
    // A fixed dialog without minimize and maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    // Ties the window to the layout's size hint: the user cannot resize it, and it follows by
    // itself when a caption or font needs more room.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    fraPhonebookEntry = ui::MakeNamed<QGroupBox>(this, QStringLiteral("fraPhonebookEntry"));
    auto* grid = new QGridLayout(fraPhonebookEntry);
    lblPhonebookname = ui::MakeNamed<QLabel>(fraPhonebookEntry, QStringLiteral("lblPhonebookname"));
    txtPhonebookName = ui::MakeNamed<QLineEdit>(fraPhonebookEntry, QStringLiteral("txtPhonebookName"));
    txtPhonebookName->setMaxLength(150);
    lblPhonebookPhonenumber = ui::MakeNamed<QLabel>(fraPhonebookEntry, QStringLiteral("lblPhonebookPhonenumber"));
    txtPhonebookPhoneNumber = ui::MakeNamed<QLineEdit>(fraPhonebookEntry, QStringLiteral("txtPhonebookPhoneNumber"));
    txtPhonebookPhoneNumber->setMaxLength(kLongestPhoneNumber);
    ReserveNumberWidth(*txtPhonebookPhoneNumber);
    grid->addWidget(lblPhonebookname, 0, 0);
    grid->addWidget(txtPhonebookName, 0, 1);
    grid->addWidget(lblPhonebookPhonenumber, 1, 0);
    grid->addWidget(txtPhonebookPhoneNumber, 1, 1);
    // Slot 0 of both arrays stays null, so loops over them start at 1. Name and number take grid
    // rows 0 and 1, which puts field 1 in row 2 and field 3 in row 4.
    for (int n = 1; n <= 3; ++n) {
        lblPhonebookVariableField[n] =
            ui::MakeNamed<QLabel>(fraPhonebookEntry, QStringLiteral("lblPhonebookVariableField_%1").arg(n));
        txtPhonebookVariableField[n] =
            ui::MakeNamed<QLineEdit>(fraPhonebookEntry, QStringLiteral("txtPhonebookVariableField_%1").arg(n));
        txtPhonebookVariableField[n]->setMaxLength(50);
        grid->addWidget(lblPhonebookVariableField[n], 1 + n, 0);
        grid->addWidget(txtPhonebookVariableField[n], 1 + n, 1);
    }
    grid->setColumnMinimumWidth(1, 260);
    outer->addWidget(fraPhonebookEntry);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdSave = ui::MakeNamed<QPushButton>(this, QStringLiteral("cmdSave"));
    cmdCancel = ui::MakeNamed<QPushButton>(this, QStringLiteral("cmdCancel"));
    cmdSave->setDefault(true);
    cmdSave->setAutoDefault(true);
    // Without auto-default, Enter still triggers Save even while Cancel has the focus; Escape or a
    // click cancels.
    cmdCancel->setAutoDefault(false);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    outer->addLayout(buttons);
    connect(cmdSave, &QPushButton::clicked, this, Guarded(state_, this, [this] { cmdSave_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, Guarded(state_, this, [this] { reject(); }));

    // Load: centred, the user's font, the texts, the keyboard order.
    adjustSize();
    CenterForm(*this);
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    SetTabOrder(*this);
    // Comes last, when the labels and buttons that AdjustLanguageSettings writes to all exist.
    ui::RegisterForm(this);
}

frmPhonebookAddNew::~frmPhonebookAddNew() {
    ui::UnregisterForm(this);
}

// Sets captions only, so a call while the dialog is open leaves the typed input alone.
void frmPhonebookAddNew::AdjustLanguageSettings(int16_t nLanguage) {
    const auto t = [nLanguage](int n) { return GetLanguageText(nLanguage, n); };
    setWindowTitle(t(836));
    fraPhonebookEntry->setTitle(t(837));
    lblPhonebookname->setText(t(126));
    lblPhonebookPhonenumber->setText(t(127));
    SettingsStore settings(state_.CurrentDatabase);
    for (int n = 1; n <= 3; ++n) {
        QString caption;
        try {
            caption = GetPhonebookVariableFieldCaption(settings, nLanguage, n);
        } catch (const std::exception&) {
            // Fallback to the language's own text: 213, 214 or 215 for fields 1 to 3. The try sits
            // inside the loop, so one unreadable caption does not cost the others theirs.
            caption = t(212 + n);
        }
        lblPhonebookVariableField[n]->setText(caption);
    }
    cmdSave->setText(t(839));
    cmdCancel->setText(t(840));
}

void frmPhonebookAddNew::cmdSave_Click() {
    // The number is compared as typed; the question is the same in every language.
    const QString number = txtPhonebookPhoneNumber->text();
    // The icon passed to the hook is dropped; its messages appear without one, owned by this
    // dialog.
    const MessageBoxHook showMessage = [this](const QString& text, const QString& caption, MessageIcon) {
        ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None, ui::MsgBoxDefault::Button1, caption, this);
    };
    if (PhonebookNumberExists(state_, number, showMessage)) {
        const QString question =
            QStringLiteral("In Ihrem Telefonbuch existiert bereits ein Eintrag mit der Nummer '") + number +
            QStringLiteral("'.\r\nSoll der soeben von Ihnen eingebene Telefonbucheintrag wirklich gespeichert werden?");
        // Button2 makes Cancel the preselected answer, so a reflexive Enter does not store a
        // duplicate. Any result but OK returns to the open dialog.
        if (ui::MsgBox(question, ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button2,
                       state_.ApplicationTitle, this) != ui::MsgBoxResult::OK)
            return;
    }
    // A failure to store (a database another program holds locked) is reported; the dialog
    // stays open with its input, so the user can try again or cancel.
    try {
        // Calling an empty std::function would throw, hence the test; with no saver the dialog
        // just closes as accepted.
        if (saveNewRecord_) saveNewRecord_(*this);
    } catch (const std::exception& e) {
        ShowErrorOccurred(state_, e, this);
        return;
    }
    accept();
}

void frmPhonebookAddNew::changeEvent(QEvent* event) {
    // ActivationChange arrives on losing activation as well as on gaining it, so isActiveWindow
    // picks out the gain. The focus also returns to the name after a message box shown over this
    // dialog closes.
    QDialog::changeEvent(event);
    // On activation the name box gets the focus.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) txtPhonebookName->setFocus();
}

}  // namespace client
