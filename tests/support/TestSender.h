#pragma once

#include "EventPump.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace ovhl7::test {

// A sender on the test's own thread, so that the test decides exactly which
// bytes go out in which write while the listener serves the same thread.
class TestSender
{
  public:
    TestSender()
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    }

    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return pumpUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }

    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // The acknowledgements received so far, framing removed: each runs from
    // an "MSH" segment to the end of its "MSA" segment.
    QList<QByteArray> acks() const
    {
        QByteArray data = received;
        data.replace('\x0b', "").replace('\x1c', "");
        QList<QByteArray> out;
        for (const QByteArray& seg : data.split('\r')) {
            if (seg.startsWith("MSH"))
                out.append(seg + '\r');
            else if (!seg.isEmpty() && !out.isEmpty())
                out.last() += seg + '\r';
        }
        return out;
    }

    bool waitForAcks(int n, int timeoutMs = 10000)
    {
        return pumpUntil([&] { return acks().size() >= n; }, timeoutMs);
    }

    void close()
    {
        socket.disconnectFromHost();
        pumpUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }

    QTcpSocket socket;
    QByteArray received;
};

} // namespace ovhl7::test
