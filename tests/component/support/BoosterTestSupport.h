#pragma once
// Helpers of the Booster tests: a Booster whose gateway session only records what it was given,
// the decoding of a recorded request into its items, an application object for the event loop,
// a component folder of its own, and a tiny HTTP server on loopback.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "RequestRecord.h"
#include "telvio112/Booster.h"

namespace boostertest {

// One recorded call of the gateway session.
struct SessionCall {
    QByteArray request;
    QString userKey;
    QString password;
    QString method;
    int16_t timeOut = 0;
    QString hostsFile;
};

// A Booster whose session records each call and answers with a scripted code (1 unless set).
// onSession runs inside the session, before it returns: to set the per-thread results as a
// gateway reply would, to set the connect error text, to call back into the object, or to throw.
class RecordingBooster : public telvio112::Booster {
public:
    std::vector<SessionCall> calls;
    int16_t resultCode = 1;
    std::function<void(QString& connectErrorText)> onSession;

protected:
    int16_t RunGatewaySession(const QByteArray& request, const QString& userKey, const QString& password,
                              const QString& method, int16_t timeOut, QString& connectErrorText,
                              QString& hostsFile) override;
};

// A RecordingBooster with a user key and a password, so that it passes the credential checks.
void GiveCredentials(telvio112::Booster& booster);

// The items of a request text, after the "COMPRESSEDLZSS3NEW" marker and decompression when the
// request has the marker. Fails the current test when the items do not parse to the end.
std::vector<telvio112::RequestItem> DecodeRequest(const QByteArray& request);
bool IsCompressed(const QByteArray& request);
// The values of every item with the code, in order.
std::vector<QByteArray> ValuesOf(const std::vector<telvio112::RequestItem>& items, const char* code);
// The codes of the items, in order.
std::vector<QByteArray> CodesOf(const std::vector<telvio112::RequestItem>& items);

// Listens on 127.0.0.1 at a free port of 1024..32767 (hosts-file ports are 16-bit signed).
bool ListenInHostsFileRange(QTcpServer& server);
// A port of 127.0.0.1 in 1024..32767 on which nothing listens: it stays bound by a socket that
// never listens until the process ends, so a connection to it is refused and no listener can
// take it meanwhile. 0 when none is free.
quint16 ClosedPortInHostsFileRange();

// Creates the process's application object once (the HTTP download waits in an event loop).
void EnsureApplication();

// Points the component folder ($TELVIO112_HOME) at a fresh temporary folder for its lifetime.
class ComponentFolder {
public:
    ComponentFolder();
    ~ComponentFolder();
    QString Path() const { return dir_.path(); }
    // Writes a file in the folder (or at an absolute path) with the given bytes; returns its path.
    QString Write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

// A minimal HTTP/1.1 server on 127.0.0.1 serving fixed responses by path, one request per
// connection. Runs on the calling thread's event loop.
class HttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool hang = false;            // read the request and never answer
        int trickleMs = 0;            // > 0: the body goes out one byte every trickleMs milliseconds
        bool endlessHeaders = false;  // short header lines without end, one every few milliseconds
        bool headerFlood = false;     // header lines without end, as fast as the client takes them
        qint64* headerBytesSent = nullptr;  // with headerFlood: counts what was written
    };
    HttpServer();
    void Serve(const QString& path, Response response) { responses_[path] = std::move(response); }
    QString Url(const QString& path, const QString& scheme = QStringLiteral("http")) const;
    int RequestCount() const { return requestCount_; }

private:
    void Answer(class QTcpSocket* socket);
    QTcpServer server_;
    QHash<QString, Response> responses_;
    int requestCount_ = 0;
};

}  // namespace boostertest
