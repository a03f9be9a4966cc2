// Hidden controls that try out gateway functions, and the controls of the two test tabs. They use
// fixed test numbers (from the range set aside for drama and testing, so they reach nobody).
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <array>

#include "foundation/PhoneNumbers.h"
#include "mainwindow/frmPhonebookSearch.h"
#include "mainwindow/frmSMSVantor.h"
#include "sending/BalanceQuery.h"
#include "sending/frmOriginatorCheck.h"
#include "telvio112/Booster.h"
#include "telvio112/BoosterFactory.h"
#include "telvio112/SettingsClasses.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"

namespace client {
namespace {

// Notification inquiry format that deactivates the pending messages to the listed numbers.
constexpr int16_t kDeactivateByRecipient = 101;

constexpr std::array<const char*, 10> kDeactivationTestNumbers = {
    "+447700900001", "+447700900002", "+447700900003", "+447700900004", "+447700900005",
    "+447700900006", "+447700900007", "+447700900008", "+447700900009", "+447700900010"};
// The credit test: the first number 2000 times, then the other three once each.
constexpr std::array<const char*, 4> kCreditTestNumbers = {"+447700900101", "+447700900102", "+447700900103",
                                                           "+447700900104"};
constexpr int kCreditTestRepeats = 2000;

}  // namespace

void frmSMSVantor::Command1_Click() {
    // Deactivates every pending message to the test numbers.
    QString text;
    int16_t code = 0;
    QString description;
    try {
        ui::HourglassGuard busy;
        const std::shared_ptr<telvio112::Booster> booster = telvio112::CreateBooster();
        booster->SetHosts(GetHostsFilePath(state_));
        booster->SetUserKey(txtUserkey->text());
        booster->SetPassword(txtPassword->text());
        booster->NotificationInquirySettings()->SetFormat(kDeactivateByRecipient);
        for (const char* number : kDeactivationTestNumbers)
            booster->AddTransRefNumberForNotificationInquiry(NormalizePhoneNumber(QString::fromLatin1(number)));
        text = booster->InquireDeliveryNotifications();
        code = booster->ErrorCode();
        description = booster->ErrorDescription();
    } catch (const std::exception&) {
        return;  // quietly, with the default pointer again
    }
    if (code == 1) {
        ui::MsgBox(text + QStringLiteral(" Records deaktiviert!!!"), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None,
                   ui::MsgBoxDefault::Button1, QString(), this);
    } else {
        ui::MsgBox(description, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
    }
}

void frmSMSVantor::mnuCreditTest_Click() {
    // A balance query from an object that holds a large recipient list; the value is not kept.
    try {
        const std::shared_ptr<telvio112::Booster> booster = telvio112::CreateBooster();
        booster->SetHosts(GetHostsFilePath(state_));
        booster->SetUserKey(txtUserkey->text());
        booster->SetPassword(txtPassword->text());
        for (int i = 0; i < kCreditTestRepeats; ++i)
            booster->AddRecipient(QString::fromLatin1(kCreditTestNumbers[0]), QString());
        for (size_t i = 1; i < kCreditTestNumbers.size(); ++i)
            booster->AddRecipient(QString::fromLatin1(kCreditTestNumbers[i]), QString());
        booster->SetOriginator(QStringLiteral("Credits"));
        booster->SetFlashingSMS(true);
        booster->SetBlinkingSMS(true);
        ui::HourglassGuard busy;
        (void)booster->Credits();
    } catch (const std::exception&) {
    }
}

void frmSMSVantor::cmdTestCommand1_Click(int index) {
    if (index < 1 || index >= static_cast<int>(txtTest1.size()) || txtTest1[index] == nullptr) return;
    PickPhoneNumberFromPhonebook(state_, *txtTest1[index], this);
}

void frmSMSVantor::cmdTestCommand2_Click(int index) {
    if (index < 1 || index >= static_cast<int>(txtTest1.size()) || txtTest1[index] == nullptr) return;
    ShowOriginatorCheck(state_, *this, false, txtTest1[index]->text(), this);
}

void frmSMSVantor::SetUpTestControls() {
    connect(Command1, &QPushButton::clicked, this, Handler([this] { Command1_Click(); }));
    connect(mnuCreditTest, &QAction::triggered, this, Handler([this] { mnuCreditTest_Click(); }));
    for (int i = 1; i < static_cast<int>(txtTest1.size()); ++i) {
        if (txtTest1[i] == nullptr) continue;
        connect(cmdTestCommand1[i], &QPushButton::clicked, this, Handler([this, i] { cmdTestCommand1_Click(i); }));
        connect(cmdTestCommand2[i], &QPushButton::clicked, this, Handler([this, i] { cmdTestCommand2_Click(i); }));
        connect(txtTest1[i], &QLineEdit::textChanged, this,
                Handler([this, i](const QString& text) { cmdTestCommand2[i]->setEnabled(!text.isEmpty()); }));
    }
}

}  // namespace client
