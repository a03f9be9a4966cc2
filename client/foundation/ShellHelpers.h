#pragma once
// Opening the service's web pages in the user's browser, and the message boxes that the
// foundation's routines show, as a hook that the windows connect to their prompt service.
#include <QString>
#include <QUrl>
#include <functional>

namespace client {

enum class MessageIcon { None, Information, Exclamation, Critical };

// Shows a message box with an OK button; an empty caption is the program's default caption.
using MessageBoxHook = std::function<void(const QString& text, const QString& caption, MessageIcon icon)>;

// Opens a web address in the default browser through the desktop services (no command line is
// built). An address without a scheme is read as http. Only http and https addresses are opened;
// false, without other effect, for any other address or when no browser can be started.
bool OpenURLInDefaultBrowser(const QString& address);

// What opens a checked address; by default QDesktopServices::openUrl. Tests put a recorder in
// its place; an empty function restores the default.
using UrlOpener = std::function<bool(const QUrl& url)>;
void SetUrlOpener(UrlOpener opener);

}  // namespace client
