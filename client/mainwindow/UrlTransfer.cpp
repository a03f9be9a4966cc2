#include "mainwindow/UrlTransfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "vb/Cp1252.h"
#include "vb/VbError.h"

namespace client {

UrlTransfer::UrlTransfer() : manager_(std::make_unique<QNetworkAccessManager>()) {}

UrlTransfer::~UrlTransfer() {
    Cancel();
}

void UrlTransfer::Cancel() {
    if (reply_.isNull()) return;
    cancelled_ = true;
    reply_->abort();
}

QByteArray UrlTransfer::OpenURLBytes(const QString& url, qint64 maxBytes) {
    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty())
        throw vb::VbError(kCannotConnect, QStringLiteral("Malformed address: %1").arg(url));
    if (QCoreApplication::instance() == nullptr)
        throw vb::VbError(kCannotConnect, QStringLiteral("No application object"));
    Cancel();  // one request at a time

    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeOutMs_);
    if (!userAgent_.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    cancelled_ = false;
    QNetworkReply* reply = manager_->get(request);
    reply_ = reply;
    // Qt's network thread reads no further ahead of what is taken here than the bound.
    reply->setReadBufferSize(maxBytes + 1);

    // The reply is taken as it arrives, and the transfer ends as soon as it is longer than the
    // caller can use: by the length its header declares, or by the bytes that have come.
    QByteArray body;
    bool tooLong = false;
    const auto refuse = [&] {
        tooLong = true;
        reply->abort();
    };
    const auto take = [&] {
        while (!tooLong && reply->bytesAvailable() > 0) {
            body += reply->read(maxBytes + 1 - body.size());
            if (body.size() > maxBytes) refuse();
        }
    };
    // The whole reply is waited for while events are processed; the timer bounds the wait even
    // when the server keeps sending, and the headers have a shorter time of their own.
    bool timedOut = false;
    QEventLoop loop;
    QTimer deadline;
    QTimer headerDeadline;
    for (QTimer* timer : {&deadline, &headerDeadline}) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            reply->abort();
        });
    }
    const int headersMs = std::clamp(headerTimeOutMs_, 0, std::max(timeOutMs_, 0));
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&] { headerDeadline.start(headersMs); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        headerDeadline.stop();
        // (The length of a redirection is that of its own short page, not of what follows.)
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!tooLong && (status < 300 || status >= 400) && declared.isValid() && declared.toLongLong() > maxBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeOutMs_);
    headerDeadline.start(headersMs);
    if (!reply->isFinished()) loop.exec();
    deadline.stop();
    headerDeadline.stop();

    const bool cancelled = cancelled_;
    cancelled_ = false;
    reply_.clear();
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply,
                                                                         [](QNetworkReply* r) { r->deleteLater(); });
    if (!reply->isFinished()) {
        // The loop ended before the reply did (the program is quitting).
        reply->abort();
        throw vb::VbError(kRequestCancelled, QStringLiteral("Request cancelled"));
    }
    if (cancelled) throw vb::VbError(kRequestCancelled, QStringLiteral("Request cancelled"));
    if (!timedOut) take();  // what came with the end of the reply
    if (tooLong) throw vb::VbError(kReplyTooLong, QStringLiteral("The reply is longer than %1 bytes").arg(maxBytes));
    if (timedOut || reply->error() == QNetworkReply::TimeoutError ||
        reply->error() == QNetworkReply::OperationCanceledError)
        throw vb::VbError(kRequestTimedOut, QStringLiteral("Request timed out"));
    // A status line means the server answered: its body is the result, error pages included.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        throw vb::VbError(kCannotConnect,
                          QStringLiteral("Unable to connect to remote host: %1").arg(reply->errorString()));
    return body;
}

QString UrlTransfer::OpenURLText(const QString& url, qint64 maxBytes) {
    return vb::FromCp1252(OpenURLBytes(url, maxBytes));
}

}  // namespace client
