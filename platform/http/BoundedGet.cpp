#include "http/BoundedGet.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace http {
namespace {

using Clock = std::chrono::steady_clock;

// How long the transfer's thread waits for its sockets at most before it looks at the headers'
// deadline again (a server that sends nothing wakes nothing up).
constexpr int kPollMs = 50;

void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray Trimmed(const char* data, size_t size) {
    return QByteArray(data, static_cast<qsizetype>(size)).trimmed();
}

// The scheme, lower-case, of where a redirection leads, resolved as libcurl resolves it against
// the address it answers; empty when libcurl cannot make an address of it (it then fails the
// redirection itself).
QByteArray RedirectionScheme(const char* from, const QByteArray& location) {
    CURLU* url = curl_url();
    QByteArray scheme;
    if (url && curl_url_set(url, CURLUPART_URL, from, 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.constData(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) scheme = QByteArray(part).toLower();
        curl_free(part);
    }
    curl_url_cleanup(url);
    return scheme;
}

bool SecureConnectionFailure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

}  // namespace

// One Run: the handles, what the callbacks keep of the reply, and how it ended.
struct BoundedGet::Transfer {
    // Why the transfer was ended from one of its callbacks (libcurl then reports only that a
    // callback stopped it).
    enum class Stop { None, TooLong, HeadersTooLong, HeadersTimedOut, RefusedRedirection, DamagedLength, Cancelled };

    explicit Transfer(const GetBounds& b) : bounds(b) {}
    ~Transfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }

    const GetBounds& bounds;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    QByteArray body;
    CURLcode code = CURLE_FAILED_INIT;  // until libcurl tells how the transfer ended
    Stop stop = Stop::None;
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};

    // The reply being read, as the header callback sees it.
    int status = 0;
    bool inBlock = false;      // within a status line and its headers, or the trailers
    qint64 blockBytes = 0;     // bytes of that block so far
    bool headersDone = false;  // the final reply's headers have ended
    bool locationSeen = false;
    QByteArray location;
    bool transferCoding = false;
    QList<QByteArray> lengths;  // every Content-Length value of the reply, lists split
    Clock::time_point headersFrom = Clock::now();

    // The status line and headers, one line at a time.
    size_t HeaderLine(const char* data, size_t size) {
        if (!inBlock) {
            inBlock = true;
            blockBytes = 0;
            if (!headersDone) StatusLine();
        }
        blockBytes += static_cast<qint64>(size);
        if (blockBytes > bounds.headerBytes) return End(Stop::HeadersTooLong);
        const QByteArray line = Trimmed(data, size);
        if (line.isEmpty()) return BlockEnded() ? size : 0;
        // A line that starts with a blank continues the value of the header before it (an
        // obsolete folding): it is no header of its own.
        if (headersDone || data[0] == ' ' || data[0] == '\t' || line.startsWith("HTTP/")) return size;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return size;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            for (const QByteArray& part : value.split(',')) lengths << part.trimmed();
        } else if (name == "transfer-encoding") {
            transferCoding = true;
        } else if (name == "location" && !locationSeen) {
            locationSeen = true;
            location = value;
        }
        return size;
    }

    void StatusLine() {
        // A new reply (the first, or after an interim one or a redirection): libcurl has read its
        // status line before it hands the line on.
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        status = static_cast<int>(code);
        locationSeen = false;
        location.clear();
        transferCoding = false;
        lengths.clear();
    }

    // The empty line after a block; false when the reply is refused.
    bool BlockEnded() {
        inBlock = false;
        if (headersDone || status < 200) return true;  // trailers, or an interim reply
        if (status >= 300 && status < 400 && locationSeen) return Redirection();
        headersDone = true;
        if (transferCoding || lengths.isEmpty()) return true;  // libcurl refuses a coding it does not know
        // A length given more than once must be the same each time (it is then taken once).
        bool ok = false;
        const qint64 length = lengths.first().toLongLong(&ok);
        for (const QByteArray& other : lengths) {
            if (!ok || other.isEmpty() || other != lengths.first() ||
                !std::all_of(other.begin(), other.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                End(Stop::DamagedLength);
                return false;
            }
        }
        if (bounds.refuseDeclaredLength && length > bounds.bodyBytes) {
            End(Stop::TooLong);
            return false;
        }
        return true;
    }

    // A redirection libcurl is about to follow: only to the web, never from HTTPS to HTTP. The
    // next request's headers have a time of their own.
    bool Redirection() {
        char* from = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &from);
        const QByteArray to = RedirectionScheme(from ? from : "", location);
        const bool secure = from && QByteArray(from).toLower().startsWith("https:");
        if (!to.isEmpty() && (to != "https" && (secure || to != "http"))) {
            End(Stop::RefusedRedirection);
            return false;
        }
        headersFrom = Clock::now();
        return true;
    }

    // Body bytes, within the caller's bound.
    size_t BodyBytes(const char* data, size_t size) {
        headersDone = true;
        const qint64 room = bounds.bodyBytes - body.size();
        if (static_cast<qint64>(size) > room) {
            body.append(data, std::max<qint64>(room, 0));
            return End(Stop::TooLong);
        }
        body.append(data, static_cast<qsizetype>(size));
        return size;
    }

    // Called by libcurl at least at each turn of its loop: Cancel and the headers' time.
    bool GoOn() {
        if (cancel) {
            End(Stop::Cancelled);
            return false;
        }
        if (!headersDone && Clock::now() - headersFrom >= std::chrono::milliseconds(bounds.headerTimeOutMs)) {
            End(Stop::HeadersTimedOut);
            return false;
        }
        return true;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* transfer) {
        return static_cast<Transfer*>(transfer)->HeaderLine(data, size * count);
    }
    static size_t OnBody(char* data, size_t size, size_t count, void* transfer) {
        return static_cast<Transfer*>(transfer)->BodyBytes(data, size * count);
    }
    static int OnProgress(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(transfer)->GoOn() ? 0 : 1;
    }

    // What the caller is told of the transfer once it has ended.
    GetResult Outcome();

    size_t End(Stop why) {
        if (stop == Stop::None) stop = why;
        return 0;  // short of what libcurl gave: it ends the transfer
    }

    // The transfer's thread: libcurl's multi interface, woken by its sockets, by Cancel, and now
    // and then for the headers' time.
    void Perform() {
        curl_multi_add_handle(multi, easy);
        int running = 1;
        while (running) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) break;
            if (!running) break;
            if (cancel) {
                End(Stop::Cancelled);
                break;
            }
            curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) code = message->data.result;
        }
    }
};

GetResult BoundedGet::Transfer::Outcome() {
    GetResult result;
    result.status = status;
    result.body = std::move(body);
    const auto set = [&result](GetOutcome outcome, const QString& reason) {
        result.outcome = outcome;
        result.reason = reason;
        return result;
    };
    switch (stop) {
        case Stop::Cancelled:
            return set(GetOutcome::Cancelled, QStringLiteral("cancelled"));
        case Stop::TooLong:
            return set(GetOutcome::TooLong, QString());
        case Stop::HeadersTooLong:
            return set(GetOutcome::HeadersTooLong,
                       QStringLiteral("the reply's headers are longer than %1 bytes").arg(bounds.headerBytes));
        case Stop::HeadersTimedOut:
            return set(GetOutcome::TimedOut, QStringLiteral("time-out"));
        case Stop::RefusedRedirection:
            return set(GetOutcome::Failed, QStringLiteral("refused redirection"));
        case Stop::DamagedLength:
            return set(GetOutcome::Failed, QStringLiteral("the reply's length is damaged"));
        case Stop::None:
            break;
    }
    switch (code) {
        case CURLE_OK:
            return set(GetOutcome::Done, QString());
        case CURLE_OPERATION_TIMEDOUT:
            return set(GetOutcome::TimedOut, QStringLiteral("time-out"));
        case CURLE_TOO_MANY_REDIRECTS:
            return set(GetOutcome::Failed, QStringLiteral("refused redirection"));
        case CURLE_COULDNT_CONNECT:
            return set(GetOutcome::CannotConnect, QStringLiteral("connection refused"));
        case CURLE_COULDNT_RESOLVE_HOST:
            return set(GetOutcome::CannotConnect, QStringLiteral("host not found"));
        case CURLE_COULDNT_RESOLVE_PROXY:
            return set(GetOutcome::CannotConnect, QStringLiteral("proxy not found"));
        case CURLE_GOT_NOTHING:
            return set(GetOutcome::CannotConnect, QStringLiteral("connection closed by the server"));
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
            if (status == 0) return set(GetOutcome::Failed, QStringLiteral("the server's reply is not HTTP"));
            break;
        case CURLE_OUT_OF_MEMORY:
            // libcurl refuses a header line longer than it keeps (100 KiB), longer than any bound.
            if (inBlock) return set(GetOutcome::HeadersTooLong,
                                      QStringLiteral("the reply's headers are longer than %1 bytes").arg(bounds.headerBytes));
            break;
        default:
            if (SecureConnectionFailure(code))
                return set(GetOutcome::CannotConnect, QStringLiteral("secure connection failed"));
            break;
    }
    // With a status line the server has answered: a failure after it breaks the reply.
    return set(status != 0 ? GetOutcome::Failed : GetOutcome::CannotConnect,
               QString::fromLatin1(curl_easy_strerror(code)).toLower());
}


BoundedGet::~BoundedGet() {
    Cancel();
}

void BoundedGet::Cancel() {
    if (!running_) return;
    running_->cancel = true;
    curl_multi_wakeup(running_->multi);
}

GetResult BoundedGet::Run(const QUrl& url, const GetBounds& bounds) {
    GetResult result;
    result.outcome = GetOutcome::CannotConnect;
    if (QCoreApplication::instance() == nullptr) {
        result.reason = QStringLiteral("no application object");
        return result;
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.reason = QStringLiteral("malformed address");
        return result;
    }

    InitialiseOnce();
    Transfer transfer(bounds);
    transfer.easy = curl_easy_init();
    transfer.multi = curl_multi_init();
    if (!transfer.easy || !transfer.multi) {
        result.reason = QStringLiteral("out of memory");
        return result;
    }
    CURL* easy = transfer.easy;
    const QByteArray address = url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(std::max(bounds.redirections, 0)));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(bounds.timeOutMs, 1)));
    // The name's look-up, the connection and its TLS handshake are within the headers' time.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(bounds.headerTimeOutMs, 1)));
    // A proxy's answer to the tunnel of an HTTPS request is no reply of the server's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // No compression asked for: what a server sends is the body as it is.
    transfer.headers = curl_slist_append(nullptr, "Accept-Encoding: identity");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    if (!bounds.userAgent.isEmpty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, bounds.userAgent.constData());
    for (const auto& [variable, option] : {std::pair{"SSL_CERT_FILE", CURLOPT_CAINFO}, std::pair{"SSL_CERT_DIR", CURLOPT_CAPATH}}) {
        const char* value = std::getenv(variable);
        if (value && *value) curl_easy_setopt(easy, option, value);
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Transfer::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    QEventLoop loop;
    Transfer* outer = running_;
    running_ = &transfer;
    std::thread worker([&transfer, &loop] {
        transfer.Perform();
        transfer.finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The window's events meanwhile; the loop ends when the transfer has, or when the
    // application quits (the transfer is then cancelled).
    if (!transfer.finished) loop.exec();
    if (!transfer.finished) Cancel();
    worker.join();
    running_ = outer;
    return transfer.Outcome();
}

}  // namespace http
