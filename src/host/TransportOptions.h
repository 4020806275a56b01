#pragma once

#include "common/OperationsSettings.h"
#include "host/SenderFilter.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <optional>

namespace ovhl7 {

// How the listener meets its senders, beyond the port: the address it
// listens on, who may connect, how long a silent sender may hold the line,
// and TLS. The defaults are the plain listener of old.
struct TransportOptions
{
    QHostAddress listenAddress = QHostAddress::Any;
    SenderFilter senders;
    int idleTimeoutMs = 0; // 0: a silent sender is never dropped
    // Microseconds the connection is watched for the sender's next message
    // after all it sent is answered, before the listener sleeps; 0: never.
    int nextMessageSpinUs = 200;
    // Set: senders must complete a TLS handshake before they are served.
    std::optional<QSslConfiguration> tls;
    // How long a TLS handshake may take before the peer is dropped.
    int handshakeTimeoutMs = 10000;

    // Checks the settings and loads the files they name (relative to the
    // program folder). Throws OvError whose description names the INI key
    // and, for files, the file: a missing or unreadable file, one that holds
    // no PEM certificate or key, a key that does not belong to the
    // certificate, an address or network that does not parse.
    static TransportOptions fromSettings(const OperationsSettings& settings, const QString& home);
};

} // namespace ovhl7
