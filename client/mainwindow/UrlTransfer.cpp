#include "mainwindow/UrlTransfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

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

QByteArray UrlTransfer::OpenURLBytes(const QString& url) {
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

    // The whole reply is waited for while events are processed; the timer bounds the wait even
    // when the server keeps sending.
    bool timedOut = false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeOutMs_);
    if (!reply->isFinished()) loop.exec();
    deadline.stop();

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
    if (timedOut || reply->error() == QNetworkReply::TimeoutError ||
        reply->error() == QNetworkReply::OperationCanceledError)
        throw vb::VbError(kRequestTimedOut, QStringLiteral("Request timed out"));
    // A status line means the server answered: its body is the result, error pages included.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        throw vb::VbError(kCannotConnect,
                          QStringLiteral("Unable to connect to remote host: %1").arg(reply->errorString()));
    return reply->readAll();
}

QString UrlTransfer::OpenURLText(const QString& url) {
    return vb::FromCp1252(OpenURLBytes(url));
}

}  // namespace client
