#pragma once

#include <QString>

namespace ovhl7 {

// Our additions to OVHL7.INI, section [HL7], for running unattended. Every
// one but NextMessageSpin is off when its key is absent, so that an existing
// file keeps meaning what it meant; that one only spends processor time.
// Values are read whole (not cut at 49 characters like the original keys):
// paths and address lists are long. Checked where they are used
// (TransportOptions, HealthServer), at start-up.
struct OperationsSettings
{
    // The address to listen on; empty: every address of the machine.
    QString ListenAddress;
    // Senders allowed to connect: addresses or networks (CIDR) separated by
    // commas or blanks; empty: anyone.
    QString AllowedSenders;
    // Seconds without a byte after which a connected sender is dropped;
    // empty or 0: never.
    QString IdleTimeout;
    // Microseconds the listener watches the connection for the sender's next
    // message after answering one, before it sleeps; empty: 200, 0: never.
    QString NextMessageSpin;
    // Loopback port serving /health and /metrics; empty or 0: none.
    QString MetricsPort;
    // TLS: the listener's certificate and private key (PEM files, relative
    // to the program folder); empty certificate: plain TCP.
    QString TlsCertificate;
    QString TlsKey;
    // PEM file of the CA that senders' certificates must chain to; empty:
    // senders need no certificate.
    QString TlsClientCA;
};

// Reads the keys above from OVHL7.INI in the program folder.
OperationsSettings ReadOperationsSettings(const QString& home);

} // namespace ovhl7
