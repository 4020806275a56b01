/*
 * Screens accepted descriptors before QTcpServer queues them, and optionally wraps them in TLS
 * first. incomingConnection checks the raw peer address against the sender filter and closes
 * refused descriptors. With TLS configured, it hands the descriptor to startHandshake, which wraps
 * it in a QSslSocket owned by the server. That socket is added to the pending queue only when it
 * emits encrypted. A TLS error, a socket error or a single-shot deadline all end in one failure
 * path, which emits handshakeFailed and discards the socket.
 */
#include "host/AdmissionServer.h"

#include <QSslSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace ovhl7 {

namespace {

// The peer of an accepted descriptor, before any socket object is made.
QHostAddress peerOf(qintptr descriptor)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // If getpeername fails, a null address is returned, and the filter judges that address like
    // any other.
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return {};
    QHostAddress peer;
    peer.setAddress(reinterpret_cast<const sockaddr*>(&addr));
    return peer;
}

} // namespace

void AdmissionServer::incomingConnection(qintptr descriptor)
{
    // When everyone is allowed, no getpeername call is made at all.
    if (!senders_.allowsAnyone()) {
        const QHostAddress peer = peerOf(descriptor);
        if (!senders_.allows(peer)) {
            // Closed before a byte is read: it never reaches the listener.
            ::close(int(descriptor));
            emit refused(peer);
            return;
        }
    }
    if (tls_) {
        startHandshake(descriptor);
        return;
    }
    // The base class wraps the descriptor in a plain socket and queues it as a pending connection.
    QTcpServer::incomingConnection(descriptor);
}

void AdmissionServer::startHandshake(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    // No socket object owns the descriptor when this fails, so it is closed here by hand.
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    socket->setSslConfiguration(*tls_);
    const QHostAddress peer = socket->peerAddress();
    // The timer is parented to the socket, so it goes away with the socket on the failure path.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);

    // Reported once, whichever comes first: a TLS error, a socket error or
    // the time-out.
    auto fail = [this, socket, peer, deadline](const QString& reason) {
        deadline->stop();
        // The handlers are disconnected first so that a signal raised by abort() below cannot call
        // fail a second time.
        disconnect(socket, nullptr, this, nullptr);
        socket->disconnect();
        emit handshakeFailed(peer, reason);
        socket->abort();
        // deleteLater rather than delete, because fail runs from inside one of this socket's own
        // signals.
        socket->deleteLater();
    };
    connect(socket, &QSslSocket::sslErrors, this, [fail](const QList<QSslError>& errors) {
        QStringList texts;
        for (const QSslError& e : errors)
            texts << e.errorString();
        fail(texts.join(QStringLiteral("; ")));
    });
    connect(socket, &QSslSocket::errorOccurred, this,
            [fail, socket](QAbstractSocket::SocketError) { fail(socket->errorString()); });
    connect(deadline, &QTimer::timeout, this, [fail, this] {
        // The limit is shown in seconds: 10000 ms reads "10 seconds" and 2500 ms reads "2.5
        // seconds".
        fail(QStringLiteral("no handshake within %1 seconds").arg(handshakeTimeoutMs_ / 1000.0));
    });
    connect(socket, &QSslSocket::encrypted, this, [this, socket, deadline] {
        deadline->stop();
        // Deleting the timer stops a late timeout from firing after the hand-over. The disconnect
        // then leaves later socket signals to whoever takes the pending connection.
        delete deadline;
        disconnect(socket, nullptr, this, nullptr);
        addPendingConnection(socket);
        emit newConnection();
    });
    // The deadline is started before the handshake, so a peer that never sends a byte is still
    // dropped.
    deadline->start(handshakeTimeoutMs_);
    socket->startServerEncryption();
}

} // namespace ovhl7
