#pragma once

#include <QString>

namespace ovhl7::test {

// Certificates made with the openssl program at run time, in a folder of
// the test's own (never keys kept in the source tree):
//   ca.pem ca.key            the CA that senders and the interface chain to
//   server.pem server.key    the interface, for 127.0.0.1 and localhost
//   client.pem client.key    a sender vouched for by the CA
//   rogue-ca.pem, rogue.pem rogue.key   a sender vouched for by another CA
//   other.key                a key that belongs to none of them
struct TestCertificates
{
    // Makes them in folder; an empty text, or what went wrong.
    QString make(const QString& folder);

    QString path(const QString& name) const;

    QString folder_;
};

} // namespace ovhl7::test
