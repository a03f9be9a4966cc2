#include "mainwindow/UrlTransfer.h"

#include <QCoreApplication>
#include <QUrl>
#include <algorithm>

#include "http/BoundedGet.h"
#include "vb/Cp1252.h"
#include "vb/VbError.h"

namespace client {

UrlTransfer::UrlTransfer() : get_(std::make_unique<http::BoundedGet>()) {}

UrlTransfer::~UrlTransfer() {
    Cancel();
}

void UrlTransfer::Cancel() {
    if (!running_) return;
    cancelled_ = true;
    get_->Cancel();
}

QByteArray UrlTransfer::OpenURLBytes(const QString& url, qint64 maxBytes) {
    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty())
        throw vb::VbError(kCannotConnect, QStringLiteral("Malformed address: %1").arg(url));
    if (QCoreApplication::instance() == nullptr)
        throw vb::VbError(kCannotConnect, QStringLiteral("No application object"));
    Cancel();  // one request at a time

    // The reply is taken as it arrives, and the transfer ends as soon as it is longer than the
    // caller can use: by the length its header declares, or by the bytes that have come. The
    // whole reply is waited for while events are processed; the time-out bounds the wait even when
    // the server keeps sending, and the headers have a shorter time of their own.
    http::GetBounds bounds;
    bounds.bodyBytes = std::max<qint64>(maxBytes, 0);
    bounds.timeOutMs = std::max(timeOutMs_, 0);
    bounds.headerTimeOutMs = std::clamp(headerTimeOutMs_, 0, bounds.timeOutMs);
    bounds.userAgent = userAgent_.isEmpty() ? QByteArray("Mozilla/5.0") : userAgent_.toUtf8();
    cancelled_ = false;
    running_ = true;
    http::GetResult result = get_->Run(address, bounds);
    running_ = false;
    const bool cancelled = cancelled_;
    cancelled_ = false;

    if (cancelled || result.outcome == http::GetOutcome::Cancelled)
        throw vb::VbError(kRequestCancelled, QStringLiteral("Request cancelled"));
    switch (result.outcome) {
        case http::GetOutcome::Done:
            // A status line means the server answered: its body is the result, error pages included.
            return std::move(result.body);
        case http::GetOutcome::TooLong:
            // The status comes before the length: an error page is the server's error whatever
            // its length, and is returned as far as it was read, as a shorter one is.
            if (result.status >= 400) return std::move(result.body);
            [[fallthrough]];
        case http::GetOutcome::HeadersTooLong:
            throw vb::VbError(kReplyTooLong, QStringLiteral("The reply is longer than %1 bytes").arg(maxBytes));
        case http::GetOutcome::TimedOut:
            throw vb::VbError(kRequestTimedOut, QStringLiteral("Request timed out"));
        case http::GetOutcome::Cancelled:
        case http::GetOutcome::CannotConnect:
        case http::GetOutcome::Failed:
            break;
    }
    throw vb::VbError(kCannotConnect, QStringLiteral("Unable to connect to remote host: %1").arg(result.reason));
}

QString UrlTransfer::OpenURLText(const QString& url, qint64 maxBytes) {
    return vb::FromCp1252(OpenURLBytes(url, maxBytes));
}

}  // namespace client
