#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <optional>

namespace ovhl7 {

// A blocking HL7 sender: connects, sends one message at a time and waits
// for its acknowledgement. Framed (start block 0x0B, end block 0x1C 0x0D) by
// default; unframed, an acknowledgement is complete with its MSA segment.
// Uses the blocking socket calls, so it needs no event loop: run it on a
// thread of its own when the receiver lives on the caller's thread.
class MllpClient
{
  public:
    explicit MllpClient(bool framed = true) : framed_(framed) {}

    // Connect with TLS in this configuration (its CA certificates vouch for
    // the interface; its local certificate and key, when set, identify
    // this sender).
    void setTls(const QSslConfiguration& tls) { tls_ = tls; }

    bool connectTo(const QString& host, quint16 port, int timeoutMs);

    // Sends the message, framed when so configured.
    bool send(const QByteArray& message);

    // The next acknowledgement without its framing; nothing when none came
    // within the time-out or the connection ended.
    std::optional<QByteArray> receive(int timeoutMs);

    std::optional<QByteArray> exchange(const QByteArray& message, int timeoutMs)
    {
        if (!send(message))
            return std::nullopt;
        return receive(timeoutMs);
    }

    void close();
    QString errorString() const { return socket_.errorString(); }

  private:
    std::optional<QByteArray> takeAcknowledgement();

    bool framed_;
    std::optional<QSslConfiguration> tls_;
    QSslSocket socket_; // plain TCP unless tls_ is set
    QByteArray pending_;
};

// Splits a file's text into messages: segments end with CR, LF or CR LF, and
// a message begins at every line that begins with "MSH". Each message comes
// back with its segments ended by CR, blank lines and text before the first
// header left out.
QList<QByteArray> splitMessages(const QByteArray& text);

} // namespace ovhl7
