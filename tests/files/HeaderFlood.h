#pragma once
// A web server's answer that never ends its headers: a status line, then header lines as fast as
// the client takes them (whenever what was written before has gone out; a small send buffer keeps
// what lies between the two ends small). For test servers on QTcpServer.
#include <QByteArray>
#include <QTcpSocket>

namespace testfiles {

// sent, when given, counts the header bytes written.
inline void FloodWithHeaderLines(QTcpSocket* socket, qint64* sent) {
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
    socket->write("HTTP/1.1 200 OK\r\n");
    const auto more = [socket, sent] {
        static const QByteArray lines = QByteArray("X-Filler: " + QByteArray(1000, 'f') + "\r\n").repeated(64);
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0) return;
        socket->write(lines);
        if (sent) *sent += lines.size();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

}  // namespace testfiles
