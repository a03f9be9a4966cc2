#include "PayloadSources.h"

#include <QCoreApplication>
#include <QUrl>
#include <algorithm>

#include "http/BoundedGet.h"
#include "os/FileSystem.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

[[noreturn]] void DownloadFailed(const QString& reason) {
    throw vb::VbError(kDownloadFailedError, QStringLiteral("Download of the binary file failed: ") + reason);
}

}  // namespace

QByteArray DownloadFileOverHttp(const QString& url, int timeOutMs, int headerTimeOutMs) {
    // The fetch waits in a local event loop, which Qt runs only under an application object.
    if (QCoreApplication::instance() == nullptr) {
        DownloadFailed(QStringLiteral("an HTTP or HTTPS location needs a QCoreApplication object in the host program"));
    }
    const QUrl address(url);
    if (!address.isValid()) DownloadFailed(QStringLiteral("malformed address"));

    // The first bytes past the longest payload that matters are read (validation refuses them),
    // no more; the whole download is bounded, not only the quiet between its bytes, and the
    // headers by their bytes and a shorter time of their own (from the request and from each
    // redirection).
    http::GetBounds bounds;
    bounds.bodyBytes = kPayloadReadLimit;
    bounds.refuseDeclaredLength = false;
    bounds.timeOutMs = std::max(timeOutMs, 0);
    bounds.headerTimeOutMs = std::clamp(headerTimeOutMs, 0, bounds.timeOutMs);
    http::BoundedGet get;
    const http::GetResult result = get.Run(address, bounds);
    // The status comes before the length: an error page fails as the HTTP error it is, however
    // long it is.
    if ((result.outcome == http::GetOutcome::Done || result.outcome == http::GetOutcome::TooLong) && result.status >= 400)
        DownloadFailed(QStringLiteral("HTTP status %1").arg(result.status));
    switch (result.outcome) {
        case http::GetOutcome::TooLong:
        case http::GetOutcome::Done:
            return result.body;
        case http::GetOutcome::TimedOut:
        case http::GetOutcome::Cancelled:
            DownloadFailed(QStringLiteral("time-out"));
        case http::GetOutcome::HeadersTooLong:
        case http::GetOutcome::CannotConnect:
        case http::GetOutcome::Failed:
            break;
    }
    DownloadFailed(result.reason);
}

QByteArray ReadBinaryFile(const QString& path) {
    if (!os::FileExists(path)) return {};
    // Only a regular file: a pipe or a device of that name would hold the transaction or never end.
    os::FileRead read = os::ReadRegularFileStart(path, kPayloadReadLimit);
    if (!read.Ok()) return {};
    return std::move(read.bytes);
}

QByteArray HexStringToBinary(const QByteArray& hex) {
    const QByteArray even = (hex.size() % 2 == 1) ? QByteArray("0") + hex : hex;
    QByteArray result;
    result.reserve(even.size() / 2);
    for (qsizetype i = 0; i + 1 < even.size(); i += 2) {
        result.append(static_cast<char>(HexByteToDez(even.mid(i, 2))));
    }
    return result;
}

uint8_t HexByteToDez(const QByteArray& text) {
    QByteArray pair = vb::UCaseAscii(vb::Trim(text));
    if (pair.size() != 2) pair = (QByteArray("00") + pair).right(2);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    return static_cast<uint8_t>(digit(pair[0]) * 16 + digit(pair[1]));
}

bool IsHttpLocation(const QString& location) {
    return vb::UCaseAscii(vb::Left(location, 4)) == QLatin1String("HTTP");
}

}  // namespace telvio112
