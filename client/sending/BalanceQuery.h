#pragma once
// The account's credit balance in the main window's title bar, and the host list file that every
// Booster of the client is given.
#include <QString>

namespace client {

struct ClientState;
class JobWindowView;

// "smshosts01.txt" to "smshosts05.txt" in the program folder for IPConfiguration 1 to 5; the empty
// text (the component's built-in host list) for any other value.
QString GetHostsFilePath(const ClientState& state);

// Asks the gateway for the balance with the window's user key and password and shows it in the
// window's caption ("<title> - Current Balance 1234.5 Credits"), and when showMessage is set also
// in an information box. When the query fails (an error code, or a failure raised by the
// component) the caption stays as it was and the error is shown instead. The hourglass shows
// while the query runs. Returns whether the balance was shown.
bool ShowCurrentBalance(const ClientState& state, JobWindowView& window, bool showMessage);

}  // namespace client
