#pragma once

#include "host/SenderFilter.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <optional>

namespace ovhl7 {

// The listening socket with a door: a sender whose address the filter
// refuses is closed at once, and with TLS a sender is handed on only once
// its handshake has succeeded. Until then it is no pending connection, so
// neither kind ever takes the one sender slot of the listener or its place
// in the queue. Handed-on senders are announced with newConnection as
// usual; with TLS they are QSslSockets, already encrypted.
class AdmissionServer : public QTcpServer
{
    Q_OBJECT
  public:
    explicit AdmissionServer(QObject* parent = nullptr) : QTcpServer(parent) {}

    void setSenders(SenderFilter senders) { senders_ = std::move(senders); }
    void setTls(std::optional<QSslConfiguration> tls, int handshakeTimeoutMs)
    {
        tls_ = std::move(tls);
        handshakeTimeoutMs_ = handshakeTimeoutMs;
    }
    bool usesTls() const { return tls_.has_value(); }

  signals:
    void refused(const QHostAddress& peer);
    void handshakeFailed(const QHostAddress& peer, const QString& reason);

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    void startHandshake(qintptr descriptor);

    SenderFilter senders_;
    std::optional<QSslConfiguration> tls_;
    int handshakeTimeoutMs_ = 10000;
};

} // namespace ovhl7
