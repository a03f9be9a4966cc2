#include "http/BoundedGet.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace http {
namespace {

// What the socket keeps of the server's bytes before the reader has taken them: a server that
// sends faster than the reader takes is held back by TCP, not buffered here.
constexpr qint64 kSocketBufferBytes = 64 * 1024;
// The most taken from the socket in one turn of the event loop, so that a fast server never keeps
// the window from its events.
constexpr qint64 kTurnBytes = 64 * 1024;
// A chunk's size line: a length in hexadecimal and, rarely, a short extension.
constexpr qsizetype kChunkLineBytes = 1024;

bool IsRedirection(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString SocketFailure(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return QStringLiteral("connection refused");
        case QAbstractSocket::HostNotFoundError:
            return QStringLiteral("host not found");
        case QAbstractSocket::RemoteHostClosedError:
            return QStringLiteral("connection closed by the server");
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return QStringLiteral("secure connection failed");
        case QAbstractSocket::SocketTimeoutError:
            return QStringLiteral("time-out");
        default:
            return QStringLiteral("network error %1").arg(static_cast<int>(error));
    }
}

// One request and its reply: the status line and headers, then the body by its framing.
class Exchange {
public:
    enum class Phase { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Finished };

    Exchange(const GetBounds& bounds, QByteArray& body) : bounds_(bounds), body_(body) {}

    // Takes bytes the server sent, as far as the reply's parse gets with them.
    void Feed(const QByteArray& bytes) {
        pending_ += bytes;
        while (phase_ != Phase::Finished && Step()) {
        }
    }

    // The server closed the connection (all its bytes taken).
    void Closed() {
        if (phase_ == Phase::Finished) return;
        if (phase_ == Phase::Body && !remaining_) {
            End(GetOutcome::Done);  // a body up to the close
        } else if (status_ == 0) {
            End(GetOutcome::CannotConnect, QStringLiteral("connection closed by the server"));
        } else {
            End(GetOutcome::Failed, QStringLiteral("connection closed by the server"));
        }
    }

    void End(GetOutcome outcome, const QString& reason = QString()) {
        if (phase_ == Phase::Finished) return;
        phase_ = Phase::Finished;
        outcome_ = outcome;
        reason_ = reason;
    }

    bool HeadersDone() const { return phase_ != Phase::StatusLine && phase_ != Phase::Headers; }
    bool Finished() const { return phase_ == Phase::Finished; }
    GetOutcome Outcome() const { return outcome_; }
    const QString& Reason() const { return reason_; }
    int Status() const { return status_; }
    // A redirection's target as the reply gave it; empty for any other reply.
    const QByteArray& Location() const { return location_; }

private:
    // One step of the reply's parse; false when it needs more bytes.
    bool Step() {
        switch (phase_) {
            case Phase::StatusLine:
            case Phase::Headers:
            case Phase::Trailers:
                return HeaderLine();
            case Phase::Body:
            case Phase::ChunkData:
                return BodyBytes();
            case Phase::ChunkSize:
                return ChunkSizeLine();
            case Phase::ChunkEnd:
                return ChunkEndLine();
            case Phase::Finished:
                return false;
        }
        return false;
    }

    // The next line of pending bytes without its line end; nullopt while it has not ended.
    std::optional<QByteArray> TakeLine(qsizetype bound, bool* tooLong) {
        const qsizetype end = pending_.indexOf('\n');
        if (end < 0) {
            *tooLong = pending_.size() > bound;
            return std::nullopt;
        }
        *tooLong = end > bound;
        QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (line.endsWith('\r')) line.chop(1);
        return line;
    }

    bool HeaderLine() {
        bool tooLong = false;
        const qsizetype room = bounds_.headerBytes - headerBytes_;
        std::optional<QByteArray> line = TakeLine(room, &tooLong);
        if (tooLong || (line && headerBytes_ + line->size() + 2 > bounds_.headerBytes)) {
            End(GetOutcome::HeadersTooLong,
                QStringLiteral("the reply's headers are longer than %1 bytes").arg(bounds_.headerBytes));
            return false;
        }
        if (!line) return false;
        headerBytes_ += line->size() + 2;
        if (phase_ == Phase::StatusLine) return StatusLine(*line);
        if (line->isEmpty()) {
            if (phase_ == Phase::Trailers) {
                End(GetOutcome::Done);
                return false;
            }
            return HeadersEnded();
        }
        if (phase_ == Phase::Headers) Header(*line);
        return true;
    }

    bool StatusLine(const QByteArray& line) {
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> parts = line.split(' ');
        bool number = false;
        const int status = parts.size() >= 2 ? parts.at(1).toInt(&number) : 0;
        if (!line.startsWith("HTTP/") || !number || status < 100 || status > 999) {
            End(GetOutcome::Failed, QStringLiteral("the server's reply is not HTTP"));
            return false;
        }
        status_ = status;
        declaredLength_.reset();
        chunked_ = false;
        location_.clear();
        phase_ = Phase::Headers;
        return true;
    }

    void Header(const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            if (ok && length >= 0) declaredLength_ = length;
        } else if (name == "transfer-encoding") {
            chunked_ = value.toLower().contains("chunked");
        } else if (name == "location") {
            location_ = value;
        }
    }

    bool HeadersEnded() {
        if (status_ < 200) {
            // An interim reply (100 Continue): the real one follows.
            phase_ = Phase::StatusLine;
            headerBytes_ = 0;
            return true;
        }
        if (IsRedirection(status_) && !location_.isEmpty()) {
            End(GetOutcome::Done);  // the redirection's own page is not read
            return false;
        }
        location_.clear();
        if (status_ == 204 || status_ == 304) {
            End(GetOutcome::Done);
            return false;
        }
        if (chunked_) {
            phase_ = Phase::ChunkSize;
            return true;
        }
        if (declaredLength_) {
            if (*declaredLength_ > bounds_.bodyBytes && bounds_.refuseDeclaredLength) {
                End(GetOutcome::TooLong);
                return false;
            }
            if (*declaredLength_ == 0) {
                End(GetOutcome::Done);
                return false;
            }
            remaining_ = declaredLength_;
        }
        phase_ = Phase::Body;
        return true;
    }

    // Body bytes of a length, a chunk or up to the close, within the caller's bound.
    bool BodyBytes() {
        if (pending_.isEmpty()) return false;
        const qint64 take = remaining_ ? std::min<qint64>(*remaining_, pending_.size()) : pending_.size();
        const qint64 room = bounds_.bodyBytes - body_.size();
        if (take > room) {
            body_ += pending_.left(std::max<qint64>(room, 0));
            pending_.clear();
            End(GetOutcome::TooLong);
            return false;
        }
        body_ += pending_.left(take);
        pending_.remove(0, take);
        if (remaining_) {
            *remaining_ -= take;
            if (*remaining_ == 0) {
                remaining_.reset();
                if (phase_ == Phase::ChunkData) {
                    phase_ = Phase::ChunkEnd;
                } else {
                    End(GetOutcome::Done);
                    return false;
                }
            }
        }
        return true;
    }

    bool ChunkSizeLine() {
        bool tooLong = false;
        std::optional<QByteArray> line = TakeLine(kChunkLineBytes, &tooLong);
        if (tooLong) {
            End(GetOutcome::Failed, QStringLiteral("a chunk of the reply is damaged"));
            return false;
        }
        if (!line) return false;
        const qsizetype extension = line->indexOf(';');
        bool ok = false;
        const qint64 size = (extension < 0 ? *line : line->left(extension)).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            End(GetOutcome::Failed, QStringLiteral("a chunk of the reply is damaged"));
            return false;
        }
        if (size == 0) {
            phase_ = Phase::Trailers;
            headerBytes_ = 0;
            return true;
        }
        remaining_ = size;
        phase_ = Phase::ChunkData;
        return true;
    }

    bool ChunkEndLine() {
        bool tooLong = false;
        std::optional<QByteArray> line = TakeLine(kChunkLineBytes, &tooLong);
        if (tooLong || (line && !line->isEmpty())) {
            End(GetOutcome::Failed, QStringLiteral("a chunk of the reply is damaged"));
            return false;
        }
        if (!line) return false;
        phase_ = Phase::ChunkSize;
        return true;
    }

    const GetBounds& bounds_;
    QByteArray& body_;
    QByteArray pending_;
    Phase phase_ = Phase::StatusLine;
    qint64 headerBytes_ = 0;
    int status_ = 0;
    std::optional<qint64> declaredLength_;
    std::optional<qint64> remaining_;
    bool chunked_ = false;
    QByteArray location_;
    GetOutcome outcome_ = GetOutcome::Failed;
    QString reason_;
};

QByteArray RequestText(const QUrl& url, const QByteArray& userAgent) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const int port = url.port(secure ? 443 : 80);
    if (port != (secure ? 443 : 80)) host += ':' + QByteArray::number(port);
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (!userAgent.isEmpty()) request += "User-Agent: " + userAgent + "\r\n";
    request += "Accept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
    return request;
}

}  // namespace

BoundedGet::~BoundedGet() {
    Cancel();
}

void BoundedGet::Cancel() {
    if (!loop_) return;
    cancelled_ = true;
    loop_->quit();
}

GetResult BoundedGet::Run(const QUrl& start, const GetBounds& bounds) {
    GetResult result;
    if (QCoreApplication::instance() == nullptr) {
        result.outcome = GetOutcome::CannotConnect;
        result.reason = QStringLiteral("no application object");
        return result;
    }
    cancelled_ = false;
    QEventLoop loop;
    loop_ = &loop;
    struct Clear {
        BoundedGet& get;
        ~Clear() { get.loop_ = nullptr; }
    } clear{*this};

    bool timedOut = false;
    QTimer deadline;
    QTimer headerDeadline;
    for (QTimer* timer : {&deadline, &headerDeadline}) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
    }
    deadline.start(std::max(bounds.timeOutMs, 0));

    QUrl url = start;
    for (int redirection = 0;; ++redirection) {
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            result.outcome = redirection == 0 ? GetOutcome::CannotConnect : GetOutcome::Failed;
            result.reason = redirection == 0 ? QStringLiteral("malformed address") : QStringLiteral("refused redirection");
            return result;
        }
        const bool secure = scheme == QLatin1String("https");
        if (secure && !QSslSocket::supportsSsl()) {
            result.outcome = GetOutcome::CannotConnect;
            result.reason = QStringLiteral("secure connection not available");
            return result;
        }

        result.body.clear();
        Exchange exchange(bounds, result.body);
        std::unique_ptr<QTcpSocket> socket;
        if (secure) {
            socket = std::make_unique<QSslSocket>();
        } else {
            socket = std::make_unique<QTcpSocket>();
        }
        socket->setReadBufferSize(kSocketBufferBytes);
        const auto finish = [&] {
            socket->abort();
            loop.quit();
        };
        std::function<void()> take;
        take = [&] {
            qint64 taken = 0;
            while (!exchange.Finished() && socket->bytesAvailable() > 0 && taken < kTurnBytes) {
                const QByteArray piece = socket->read(std::min(socket->bytesAvailable(), kTurnBytes - taken));
                if (piece.isEmpty()) break;
                taken += piece.size();
                exchange.Feed(piece);
            }
            if (exchange.HeadersDone()) headerDeadline.stop();
            if (exchange.Finished()) {
                finish();
            } else if (socket->bytesAvailable() > 0) {
                // More than a turn's worth: the rest in the next turn, after the window's events.
                QTimer::singleShot(0, socket.get(), [&take] { take(); });
            }
        };
        const auto closed = [&] {
            take();
            exchange.Closed();
            finish();
        };
        const auto send = [&] { socket->write(RequestText(url, bounds.userAgent)); };
        QObject::connect(socket.get(), &QIODevice::readyRead, &loop, take);
        QObject::connect(socket.get(), &QAbstractSocket::disconnected, &loop, closed);
        QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
            if (exchange.Finished()) return;
            if (error == QAbstractSocket::RemoteHostClosedError) {
                closed();
                return;
            }
            // With a status line the server has answered: a failure after it breaks the reply.
            exchange.End(exchange.Status() != 0 ? GetOutcome::Failed : GetOutcome::CannotConnect, SocketFailure(error));
            finish();
        });
        const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
        if (secure) {
            auto* ssl = static_cast<QSslSocket*>(socket.get());
            QObject::connect(ssl, &QSslSocket::encrypted, &loop, send);
            ssl->connectToHostEncrypted(url.host(), port);
        } else {
            QObject::connect(socket.get(), &QAbstractSocket::connected, &loop, send);
            socket->connectToHost(url.host(), port);
        }
        headerDeadline.start(std::clamp(bounds.headerTimeOutMs, 0, std::max(bounds.timeOutMs, 0)));
        if (!exchange.Finished()) loop.exec();
        headerDeadline.stop();
        // What the socket says from here on (its close below among it) is no part of the reply.
        socket->disconnect();
        socket->abort();

        result.status = exchange.Status();
        if (!exchange.Finished()) {
            // The loop ended first: a time ran out, Cancel, or the application is quitting.
            const bool expired = timedOut && !cancelled_;
            result.outcome = expired ? GetOutcome::TimedOut : GetOutcome::Cancelled;
            result.reason = expired ? QStringLiteral("time-out") : QStringLiteral("cancelled");
            return result;
        }
        result.outcome = exchange.Outcome();
        result.reason = exchange.Reason();
        if (result.outcome != GetOutcome::Done || exchange.Location().isEmpty()) return result;

        // A redirection: to the place it names, never from a secure one to a plain one.
        const QUrl next = url.resolved(QUrl::fromEncoded(exchange.Location()));
        if (redirection >= bounds.redirections || (secure && next.scheme().toLower() != QLatin1String("https"))) {
            result.outcome = GetOutcome::Failed;
            result.reason = QStringLiteral("refused redirection");
            return result;
        }
        url = next;
    }
}

}  // namespace http
