/*
 * Checks a web address before it leaves the program, then hands it to the replaceable opener or,
 * when none is set, to the desktop services.
 */
#include "foundation/ShellHelpers.h"

#include <QDesktopServices>
#include <QUrl>

namespace client {
namespace {

UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

void SetUrlOpener(UrlOpener opener) {
    Opener() = std::move(opener);
}

bool OpenURLInDefaultBrowser(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) return false;
    QUrl url(trimmed, QUrl::StrictMode);
    if (url.scheme().isEmpty()) {
        // Parsed again with the prefix, because without a scheme the host's name would count as
        // path and host() would be empty.
        url = QUrl(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return false;
    }
    if (Opener()) return Opener()(url);
    return QDesktopServices::openUrl(url);
}

}  // namespace client
