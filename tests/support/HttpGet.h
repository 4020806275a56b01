/*
 * Sends one HTTP GET to a local port with blocking socket calls and collects bytes until the
 * headers and a Content-Length body have arrived, the peer has closed with nothing left to read,
 * or the deadline passes. The status code and body are then cut from what was gathered, and a
 * reply without a complete header block keeps status 0.
 */
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>

namespace ovhl7::test {

struct HttpReply
{
    int status = 0; // 0: no answer
    QByteArray body;
};

// GET path from 127.0.0.1:port with blocking calls (the server lives in
// another process).
inline HttpReply httpGet(quint16 port, const QByteArray& path, int timeoutMs = 10000)
{
    HttpReply reply;
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(timeoutMs))
        return reply;
    s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray data;
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype headerEnd = -1;
    qsizetype length = -1;
    while (!deadline.hasExpired()) {
        // Stops early only when nothing is buffered, a 100 ms wait brings nothing, and the socket
        // is no longer connected, so a silent but open connection keeps looping until the
        // deadline.
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(100) &&
            s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0)
            break;
        data += s.readAll();
        if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray& line : data.left(headerEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
        }
        // For example, headerEnd 40 and Content-Length 5 need 49 bytes in total.
        if (headerEnd >= 0 && length >= 0 && data.size() >= headerEnd + 4 + length)
            break;
    }
    if (headerEnd < 0)
        return reply;
    reply.status = data.left(data.indexOf("\r\n")).split(' ').value(1).toInt();
    // Without a Content-Length, the body is everything after the blank line.
    reply.body = data.mid(headerEnd + 4, length >= 0 ? length : -1);
    return reply;
}

} // namespace ovhl7::test
