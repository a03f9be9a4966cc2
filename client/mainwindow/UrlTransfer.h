#pragma once
// Synchronous HTTP requests for the main window: one request at a time, waited for in a local
// event loop so that the windows stay live, ended by a time-out so that nothing hangs.
//
//   UrlTransfer transfer;
//   const QByteArray logo = transfer.OpenURLBytes(QStringLiteral("http://host/img/0001.bmp"), 4000);
//
// A server's reply is returned whatever its status (an error page is a body too; one longer than
// its caller can use is returned as far as it was read); no reply at all (no connection, a
// time-out, Cancel) raises a vb::VbError. Each request names the most bytes its caller can use:
// the reply is read only that far (the transfer is ended as soon as its declared length or what
// has arrived goes beyond), so a host that sends without end takes no more memory than that; the
// headers are bounded by their bytes and a time of their own (http/BoundedGet.h). Requests go
// through the proxy that the user's http_proxy / https_proxy name (no_proxy excepted).
#include <QByteArray>
#include <QString>
#include <memory>

namespace http {
class BoundedGet;
}

namespace client {

class UrlTransfer {
public:
    static constexpr int kDefaultTimeOutMs = 30000;
    // The longest the reply's headers may take to arrive (from the request and from each
    // redirection): a server that trickles header lines holds the request no longer than that.
    static constexpr int kDefaultHeaderTimeOutMs = 10000;
    // Error numbers of a request without a reply.
    static constexpr int kRequestTimedOut = 35761;
    static constexpr int kCannotConnect = 35754;
    static constexpr int kRequestCancelled = 35755;
    // A reply longer than its caller can use (ours: the Internet Transfer control took any length).
    static constexpr int kReplyTooLong = 35799;

    UrlTransfer();
    ~UrlTransfer();
    UrlTransfer(const UrlTransfer&) = delete;
    UrlTransfer& operator=(const UrlTransfer&) = delete;

    // The longest a request may take, in milliseconds.
    void SetTimeOut(int timeOutMs) { timeOutMs_ = timeOutMs; }
    int TimeOut() const { return timeOutMs_; }
    // The longest the headers may take (at most the request's own time-out).
    void SetHeaderTimeOut(int timeOutMs) { headerTimeOutMs_ = timeOutMs; }
    // The User-Agent header sent with every request (empty: "Mozilla/5.0").
    void SetUserAgent(const QString& agent) { userAgent_ = agent; }

    // Ends a request still running; its OpenURL raises kRequestCancelled.
    void Cancel();
    bool Running() const { return running_; }

    // The whole body of the reply to a GET of the address when it holds at most maxBytes; a
    // longer one raises kReplyTooLong, and no more of it than maxBytes + 1 is read.
    QByteArray OpenURLBytes(const QString& url, qint64 maxBytes);
    // The same as text (Windows-1252).
    QString OpenURLText(const QString& url, qint64 maxBytes);

private:
    std::unique_ptr<http::BoundedGet> get_;
    bool running_ = false;
    int timeOutMs_ = kDefaultTimeOutMs;
    int headerTimeOutMs_ = kDefaultHeaderTimeOutMs;
    QString userAgent_;
    bool cancelled_ = false;
};

}  // namespace client
