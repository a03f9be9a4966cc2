#pragma once
// The gateway may restrict which numeric sender numbers an account may use and to which mobile
// numbers it sends delivery notifications per SMS; such a number must be unlocked first (the
// originator check dialog). The Send command asks here, before it writes or submits anything,
// whether the window's sender number and notification number may be used; the originator check
// dialog tells the outcome of each of its steps with ShowAuthorizationResult.
//
// Gateway codes told apart: 1 usable / code sent / unlocked, 28 the account has no restriction,
// 29 authorization pending, 30 not authorized (for an unlock: wrong code), 31 already unlocked;
// every other code is a gateway or component error.
#include <QString>
#include <cstdint>

class QWidget;

namespace client {

struct ClientState;
class JobWindowView;
class SubmissionWindowView;

// Steps of the originator check dialog, as ShowAuthorizationResult tells them apart.
inline constexpr int16_t kAuthorizationCheck = 1;
inline constexpr int16_t kAuthorizationCodeRequested = 2;
inline constexpr int16_t kAuthorizationUnlock = 3;

// The Booster XSer value that makes an authorization transaction about a notification number.
inline const QString kNotificationRecipientXSer = QStringLiteral("NotificationRecipient");

// One gateway check of a notification number with the window's account. False only when the
// gateway answered 29 or 30; every error (also a failure raised by the component) counts as
// authorized, so that an unreachable gateway does not stop a send. Shows nothing.
bool IsNotificationRecipientAuthorized(const ClientState& state, const JobWindowView& window, const QString& number);

// Whether the window's sender number (txtOriginator, whatever it holds) may be used: true for
// 1, 28 and 31; for 29 and 30 the user is asked whether to go on (OK and Cancel, Cancel the
// default); any other code, or a failure raised by the component, is shown and gives false.
bool CheckOriginatorBeforeSending(const ClientState& state, const JobWindowView& window,
                                  const SubmissionWindowView& inputs);

// With an SMS type selected, notifications per SMS ticked, a notification number entered and at
// least one of the three event boxes ticked: checks the number and, when the gateway refuses it,
// asks whether to go on. False only when the user chose Cancel.
bool ConfirmNotificationRecipientsBeforeSending(const ClientState& state, const JobWindowView& window,
                                                const SubmissionWindowView& inputs);

// The message after one step (kAuthorizationCheck, kAuthorizationCodeRequested or
// kAuthorizationUnlock) for the number, a sender number when isOriginator is set, else a
// notification number, with the step's ErrorCode. Captioned ApplicationTitle, OK button.
void ShowAuthorizationResult(const ClientState& state, int16_t action, const QString& number, bool isOriginator,
                             int16_t code, QWidget* owner = nullptr);

// The same message box for a failure that the component raised instead of giving a code.
void ShowAuthorizationFailure(const ClientState& state, const QString& description, QWidget* owner = nullptr);

}  // namespace client
