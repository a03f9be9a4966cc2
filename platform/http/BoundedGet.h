#pragma once
// One HTTP or HTTPS GET whose every part is bounded: the status line and headers by bytes and by
// a time of their own, the body by what the caller can use, the whole transfer by a time. The
// transfer ends as soon as a bound is passed, whatever the server goes on sending, and nothing is
// kept beyond the bounds.
//
// libcurl does the HTTP: framing (lengths, chunks, up to the close), redirections, TLS with the
// system's certificates, and the user's proxy variables (http_proxy, https_proxy, no_proxy, as
// other programs of the desktop read them). The bounds are set through its own options and
// callbacks; what libcurl leaves to its caller is checked here: the bytes and time of the
// headers, a length declared twice with different values, a redirection from HTTPS to HTTP.
// SSL_CERT_FILE and SSL_CERT_DIR, when set, name the certificates to trust instead of the
// system's, as they do for curl and OpenSSL's own tools.
//
// The transfer runs on a thread of its own while Run waits in a local event loop, so the window
// stays live meanwhile and Cancel (from one of its events) ends the transfer at once.
//
//   http::GetBounds bounds;
//   bounds.bodyBytes = 4000;
//   http::BoundedGet get;
//   const http::GetResult result = get.Run(QUrl("http://host/a.bmp"), bounds);
//   if (result.outcome == http::GetOutcome::Done && result.status == 200) use(result.body);
#include <QByteArray>
#include <QString>
#include <QUrl>

namespace http {

struct GetBounds {
    // The most body bytes the caller can use; the transfer ends once one more has come.
    qint64 bodyBytes = 0;
    // A declared length past bodyBytes ends the transfer before the body is read.
    bool refuseDeclaredLength = true;
    // The whole transfer, redirections included.
    int timeOutMs = 30000;
    // The status line and headers of each reply, from its request on.
    int headerTimeOutMs = 10000;
    // The status line and headers of one reply (and the trailers of a chunked body).
    int headerBytes = 64 * 1024;
    int redirections = 10;
    QByteArray userAgent;
};

enum class GetOutcome {
    Done,           // the reply came whole (any status; status says which)
    TooLong,        // the body is longer than bodyBytes (body holds its first bodyBytes bytes)
    HeadersTooLong, // the status line and headers of a reply are longer than headerBytes
    TimedOut,       // the whole time or the headers' time ran out
    Cancelled,      // Cancel(), or the application is quitting
    CannotConnect,  // no reply at all: name not found, connection refused, TLS failed, bad address
    Failed,         // a reply that breaks HTTP or a bound of its headers, a refused redirection
};

struct GetResult {
    GetOutcome outcome = GetOutcome::Failed;
    // The status of the last reply; 0 when none came.
    int status = 0;
    QByteArray body;
    // What went wrong, in a few words and without the address (it may carry user information).
    QString reason;
};

class BoundedGet {
public:
    BoundedGet() = default;
    ~BoundedGet();
    BoundedGet(const BoundedGet&) = delete;
    BoundedGet& operator=(const BoundedGet&) = delete;

    // Needs an application object (the event loop); one Run at a time.
    GetResult Run(const QUrl& url, const GetBounds& bounds);
    // Ends a Run under way with Cancelled; nothing when none runs.
    void Cancel();

private:
    struct Transfer;
    Transfer* running_ = nullptr;
};

}  // namespace http
