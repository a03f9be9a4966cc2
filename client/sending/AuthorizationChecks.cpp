/*
 * Asks the gateway whether a number may be used as originator or as delivery notification
 * recipient, and turns the answer into a go-ahead for sending or a message. Both pre-send checks
 * run the same transaction through CheckAuthorization and return true when the send may proceed.
 * They treat failure differently: an originator that cannot be checked stops the send, while a
 * recipient that cannot be checked does not. ShowAuthorizationResult runs no transaction; it words
 * a code its caller already holds.
 */
#include "sending/AuthorizationChecks.h"

#include <exception>
#include <memory>

#include "foundation/ClientState.h"
#include "foundation/CodeTables.h"
#include "foundation/FailureReport.h"
#include "foundation/LanguageTexts.h"
#include "sending/BalanceQuery.h"
#include "sending/JobValues.h"
#include "sending/JobWindowView.h"
#include "sending/SubmitSMSBatch.h"
#include "telvio112/Booster.h"
#include "telvio112/BoosterFactory.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "vb/VbError.h"

namespace client {

namespace {

// The Problem and NotUnlocked texts are two halves of one sentence; the Continue text is the
// question put on the next line.
constexpr int kTextOriginatorProblem = 813;
constexpr int kTextOriginatorNotUnlocked = 814;
constexpr int kTextOriginatorContinue = 815;
constexpr int kTextRecipientProblem = 980;
constexpr int kTextRecipientNotUnlocked = 981;
constexpr int kTextRecipientContinue = 982;

// Values compared with the Booster's ErrorCode. Any value not listed here is worded through
// GetGatewayErrorText.
constexpr int16_t kCodeOk = 1;
constexpr int16_t kCodeNoRestrictions = 28;
constexpr int16_t kCodePending = 29;
constexpr int16_t kCodeNotAuthorized = 30;
constexpr int16_t kCodeAlreadyAuthorized = 31;

// "<first> '<number>' <second>".
QString NumberForm(int language, int first, const QString& number, int second) {
    return GetLanguageText(language, first) + QStringLiteral(" '") + number + QStringLiteral("' ") +
           GetLanguageText(language, second);
}

// Cancel is the default button, so confirming the box without choosing does not send. Every result
// other than Cancel counts as consent.
bool AskToContinue(const ClientState& state, const QString& text) {
    return ui::MsgBox(text, ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button2,
                      state.ApplicationTitle) != ui::MsgBoxResult::Cancel;
}

// One CheckOriginatorAuthorization transaction on a new Booster; its ErrorCode. A failure raised
// by the component reaches the caller.
int16_t CheckAuthorization(const ClientState& state, const JobWindowView& window, const QString& number,
                           const QString& xSer) {
    // The number under test always goes in as the originator, even when it is a notification
    // recipient; for a recipient only the XSer differs.
    const std::shared_ptr<telvio112::Booster> booster = telvio112::CreateBooster();
    booster->SetHosts(GetHostsFilePath(state));
    booster->SetUserKey(window.UserkeyText());
    booster->SetPassword(window.PasswordText());
    booster->SetOriginator(number);
    if (!xSer.isEmpty()) booster->SetXSer(xSer);
    // The guard lives until this function returns or throws, so it has ended before a caller opens
    // a message box.
    ui::HourglassGuard busy;
    booster->CheckOriginatorAuthorization();
    return booster->ErrorCode();
}

}  // namespace

// Only codes 29 and 30 give false. An unrelated gateway error, like an exception, gives true, so
// the user is not questioned about a number whose state is unknown.
bool IsNotificationRecipientAuthorized(const ClientState& state, const JobWindowView& window, const QString& number) {
    int16_t code = 0;
    try {
        code = CheckAuthorization(state, window, number, kNotificationRecipientXSer);
    } catch (const std::exception&) {
        // Counts as any other error: it does not stop the send.
        return true;
    }
    return code != kCodePending && code != kCodeNotAuthorized;
}

// Returns true without a prompt for codes 1, 28 and 31, lets the user decide on 29 and 30, and
// reports everything else and returns false.
bool CheckOriginatorBeforeSending(const ClientState& state, const JobWindowView& window,
                                  const SubmissionWindowView& inputs) {
    const QString originator = inputs.OriginatorText();
    int16_t code = 0;
    try {
        code = CheckAuthorization(state, window, originator, QString());
    } catch (const vb::VbError& e) {
        // Handled ahead of the general case so that the message shows the error's own Description
        // rather than what().
        ShowAuthorizationFailure(state, e.Description());
        return false;
    } catch (const std::exception& e) {
        // what() delivers narrow bytes, read here in the system's local encoding.
        ShowAuthorizationFailure(state, QString::fromLocal8Bit(e.what()));
        return false;
    }
    switch (code) {
        case kCodeOk:
        case kCodeNoRestrictions:
        case kCodeAlreadyAuthorized:
            return true;
        case kCodePending:
        case kCodeNotAuthorized:
            // For the number 123 the prompt reads: text 813, '123', text 814, then text 815 on a
            // new line.
            return AskToContinue(
                state, NumberForm(state.Language, kTextOriginatorProblem, originator, kTextOriginatorNotUnlocked) +
                           QStringLiteral("\r\n") + GetLanguageText(state.Language, kTextOriginatorContinue));
        default:
            ui::MsgBox(ErrorOccurredText(state.Language, GetGatewayErrorText(state.Language, code)),
                       ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                       state.ApplicationTitle);
            return false;
    }
}

bool ConfirmNotificationRecipientsBeforeSending(const ClientState& state, const JobWindowView& window,
                                                const SubmissionWindowView& inputs) {
    // These early exits come before the gateway call, so no transaction runs unless a notification
    // would really be requested.
    if (GetSelectedSMSType(window) == 0) return true;
    const QString number = inputs.RecipientDeliveryNotificationText();
    // Only the value 1 counts as selected; one selected event is enough.
    const bool anyEvent = inputs.DeliveryNotificationDeliveredValue() == 1 ||
                          inputs.DeliveryNotificationBufferedValue() == 1 ||
                          inputs.DeliveryNotificationNotDeliveredValue() == 1;
    if (inputs.UseOTADeliveryNotificationsValue() != 1 || number.isEmpty() || !anyEvent) return true;
    if (IsNotificationRecipientAuthorized(state, window, number)) return true;
    // Unlike the originator prompt, this one does not quote the number.
    return AskToContinue(state, GetLanguageText(state.Language, kTextRecipientProblem) + QLatin1Char(' ') +
                                    GetLanguageText(state.Language, kTextRecipientNotUnlocked) +
                                    QStringLiteral("\r\n") + GetLanguageText(state.Language, kTextRecipientContinue));
}

// The action changes the wording only for codes 1 and 30; the other codes read the same after a
// check, a code request or an unlock.
void ShowAuthorizationResult(const ClientState& state, int16_t action, const QString& number, bool isOriginator,
                             int16_t code, QWidget* owner) {
    const int language = state.Language;
    // In every pair passed to byMode and form, the recipient text's number is the originator
    // text's plus 167, for example 803 and 970.
    const auto byMode = [isOriginator](int originatorText, int recipientText) {
        return isOriginator ? originatorText : recipientText;
    };
    const auto form = [&](int originatorFirst, int originatorSecond, int recipientFirst, int recipientSecond) {
        return isOriginator ? NumberForm(language, originatorFirst, number, originatorSecond)
                            : NumberForm(language, recipientFirst, number, recipientSecond);
    };
    QString text;
    ui::MsgBoxIcon icon = ui::MsgBoxIcon::Information;
    switch (code) {
        case kCodeOk:
            if (action == kAuthorizationCodeRequested) {
                text = form(803, 804, 970, 971);
            } else if (action == kAuthorizationUnlock) {
                text = GetLanguageText(language, byMode(801, 968));
            } else {
                // Any action other than a code request or an unlock is worded as a plain check.
                text = form(783, 784, 950, 951);
            }
            break;
        case kCodeNoRestrictions:
            text = GetLanguageText(language, byMode(794, 961)) + QLatin1Char(' ') +
                   GetLanguageText(language, byMode(795, 962));
            break;
        case kCodePending:
            // After a code request or an unlock the pending state is told as the check tells it.
            text = form(790, 791, 957, 958);
            break;
        case kCodeNotAuthorized:
            icon = ui::MsgBoxIcon::Exclamation;
            if (action == kAuthorizationUnlock) {
                text = GetLanguageText(language, byMode(802, 969));
            } else {
                // After a refused code request the number is told locked, as the check tells it.
                text = form(786, 787, 953, 954);
            }
            break;
        case kCodeAlreadyAuthorized:
            text = GetLanguageText(language, byMode(806, 973));
            break;
        default:
            icon = ui::MsgBoxIcon::Exclamation;
            text = ErrorOccurredText(language, GetGatewayErrorText(language, code));
            break;
    }
    ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, icon, ui::MsgBoxDefault::Button1, state.ApplicationTitle, owner);
}

void ShowAuthorizationFailure(const ClientState& state, const QString& description, QWidget* owner) {
    ShowErrorOccurred(state, description, owner);
}

}  // namespace client
