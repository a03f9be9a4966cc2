#include "PayloadSources.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "os/FileSystem.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

[[noreturn]] void DownloadFailed(const QString& reason) {
    throw vb::VbError(kDownloadFailedError, QStringLiteral("Download of the binary file failed: ") + reason);
}

// The reason of a failed reply, without the address (it may carry user information).
QString FailureReason(QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400) {
        return QStringLiteral("HTTP status %1").arg(status.toInt());
    }
    switch (reply.error()) {
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::TimeoutError:
            return QStringLiteral("time-out");
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("connection refused");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("host not found");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("connection closed by the server");
        case QNetworkReply::ProtocolUnknownError:
            return QStringLiteral("unknown protocol");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("secure connection failed");
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            return QStringLiteral("refused redirection");
        default:
            return QStringLiteral("network error %1").arg(static_cast<int>(reply.error()));
    }
}

}  // namespace

QByteArray DownloadFileOverHttp(const QString& url, int timeOutMs, int headerTimeOutMs) {
    // The fetch waits in a local event loop, which Qt runs only under an application object.
    if (QCoreApplication::instance() == nullptr) {
        DownloadFailed(QStringLiteral("an HTTP or HTTPS location needs a QCoreApplication object in the host program"));
    }
    const QUrl address(url);
    if (!address.isValid()) DownloadFailed(QStringLiteral("malformed address"));

    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Qt's network thread reads no further ahead of what is taken here than the bound.
    reply->setReadBufferSize(kPayloadReadLimit);

    QByteArray body;
    bool limitReached = false;
    auto take = [&]() {
        while (!limitReached && reply->bytesAvailable() > 0) {
            body += reply->read(kPayloadReadLimit - body.size());
            if (body.size() >= kPayloadReadLimit) limitReached = true;
        }
    };
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&]() {
        take();
        if (limitReached) loop.quit();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The whole download is bounded, not only the quiet between its bytes; the headers have a
    // shorter time of their own (from the request and from each redirection), since Qt keeps all
    // of them until they end.
    bool timedOut = false;
    const auto expire = [&]() {
        timedOut = true;
        loop.quit();
    };
    QTimer deadline;
    QTimer headerDeadline;
    for (QTimer* timer : {&deadline, &headerDeadline}) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &loop, expire);
    }
    const int wholeMs = std::max(timeOutMs, 0);
    const int headersMs = std::clamp(headerTimeOutMs, 0, wholeMs);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&]() { headerDeadline.stop(); });
    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&]() { headerDeadline.start(headersMs); });
    deadline.start(wholeMs);
    headerDeadline.start(headersMs);
    if (!reply->isFinished()) loop.exec();

    if (limitReached) {
        reply->abort();
        return body;
    }
    if (timedOut && !reply->isFinished()) {
        reply->abort();
        DownloadFailed(QStringLiteral("time-out"));
    }
    if (reply->error() != QNetworkReply::NoError) DownloadFailed(FailureReason(*reply));
    take();
    return body;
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
