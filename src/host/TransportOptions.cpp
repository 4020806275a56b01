/*
 * Validates the listener's INI settings into TransportOptions, and every OvError it throws starts
 * with the offending key. fromSettings checks the address, sender list, idle timeout and spin
 * window in that order. Only when TlsCertificate is set does it build a TLS configuration: the
 * certificate chain, a private key tried per algorithm, an OpenSSL check that key and certificate
 * pair, and optional client verification against a given CA file.
 */
#include "host/TransportOptions.h"

#include "db/OvError.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace ovhl7 {

namespace {

// Beyond a hundredth of a second a watch costs more than the wake-up it spares.
constexpr int MaxNextMessageSpinUs = 10000;

OvError keyError(const QString& key, const QString& text)
{
    return OvError(ErrorNumbers::BadArguments, key + QStringLiteral(": ") + text);
}

// Existence is tested before opening, so a missing file and an unreadable one give different
// messages.
QByteArray readFile(const QString& key, const QString& path)
{
    QFile f(path);
    if (!f.exists())
        throw OvError(ErrorNumbers::PathFileAccess,
                      key + QStringLiteral(": the file %1 does not exist").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw OvError(
            ErrorNumbers::PathFileAccess,
            key + QStringLiteral(": the file %1 cannot be read (%2)").arg(path, f.errorString()));
    return f.readAll();
}

QList<QSslCertificate> certificates(const QString& key, const QString& path)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromData(readFile(key, path), QSsl::Pem);
    if (certs.isEmpty() || certs.first().isNull())
        throw keyError(key, QStringLiteral("the file %1 holds no PEM certificate").arg(path));
    return certs;
}

// OpenSSL compares the two public halves; Qt cannot.
bool keyMatches(const QByteArray& certPem, const QByteArray& keyPem)
{
    // The BIOs read the caller's buffers in place. Every object is freed whether parsing succeeded
    // or not.
    BIO* certBio = BIO_new_mem_buf(certPem.constData(), int(certPem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    // When either PEM failed to parse, the comparison is skipped and the result reads as a
    // mismatch.
    const bool match = cert && pkey && X509_check_private_key(cert, pkey) == 1;
    EVP_PKEY_free(pkey);
    X509_free(cert);
    BIO_free(keyBio);
    BIO_free(certBio);
    return match;
}

QSslKey privateKey(const QByteArray& pem)
{
    // QSslKey must be told the algorithm, so each one is tried in turn; the first that parses
    // wins, and a key that none accept gives a null key.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return {};
}

QSslConfiguration tlsConfiguration(const OperationsSettings& s, const QDir& home)
{
    // This is checked first, so a machine without an SSL backend reports that instead of a file
    // problem.
    if (!QSslSocket::supportsSsl())
        throw keyError(QStringLiteral("TlsCertificate"),
                       QStringLiteral("TLS is not available on this machine"));
    const QString certPath = home.absoluteFilePath(s.TlsCertificate);
    // Every certificate in the file is kept and set as the local chain, not only the first.
    const QList<QSslCertificate> chain = certificates(QStringLiteral("TlsCertificate"), certPath);
    if (s.TlsKey.isEmpty())
        throw keyError(
            QStringLiteral("TlsKey"),
            QStringLiteral("not set; the certificate %1 needs its private key").arg(certPath));
    const QString keyPath = home.absoluteFilePath(s.TlsKey);
    const QByteArray keyPem = readFile(QStringLiteral("TlsKey"), keyPath);
    const QSslKey key = privateKey(keyPem);
    if (key.isNull())
        throw keyError(QStringLiteral("TlsKey"),
                       QStringLiteral("the file %1 holds no PEM private key (or one protected "
                                      "by a pass phrase)")
                           .arg(keyPath));
    // The certificate file is read a second time because OpenSSL needs the raw PEM rather than
    // Qt's parsed list.
    if (!keyMatches(readFile(QStringLiteral("TlsCertificate"), certPath), keyPem))
        throw keyError(QStringLiteral("TlsKey"),
                       QStringLiteral("the key in %1 does not belong to the certificate in %2")
                           .arg(keyPath, certPath));

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Without a client CA, any sender that completes the handshake is served; with one, a sender's
    // certificate must verify against that CA.
    if (s.TlsClientCA.isEmpty()) {
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    } else {
        const QString caPath = home.absoluteFilePath(s.TlsClientCA);
        // Only this CA vouches for senders, not the machine's trust store.
        tls.setCaCertificates(certificates(QStringLiteral("TlsClientCA"), caPath));
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    }
    return tls;
}

} // namespace

TransportOptions TransportOptions::fromSettings(const OperationsSettings& s, const QString& home)
{
    TransportOptions o;
    // An empty ListenAddress keeps the default of any address.
    if (!s.ListenAddress.isEmpty()) {
        o.listenAddress = QHostAddress(s.ListenAddress);
        if (o.listenAddress.isNull())
            throw keyError(QStringLiteral("ListenAddress"),
                           QStringLiteral("\"%1\" is not an IP address").arg(s.ListenAddress));
    }
    // Parse errors are rethrown with the key prefixed, for example: AllowedSenders: "abc" is not
    // an address or network (CIDR).
    try {
        o.senders = SenderFilter::parse(s.AllowedSenders);
    } catch (const OvError& e) {
        throw keyError(QStringLiteral("AllowedSenders"), e.description());
    }
    if (!s.IdleTimeout.isEmpty()) {
        bool ok = false;
        const int seconds = s.IdleTimeout.toInt(&ok);
        // The bound keeps seconds * 1000 at most 86,400,000, well inside int, and toInt rejects
        // trailing text such as "30s".
        if (!ok || seconds < 0 || seconds > 24 * 3600)
            throw keyError(QStringLiteral("IdleTimeout"),
                           QStringLiteral("\"%1\" is not a number of seconds (0 to 86400)")
                               .arg(s.IdleTimeout));
        o.idleTimeoutMs = seconds * 1000;
    }
    if (!s.NextMessageSpin.isEmpty()) {
        bool ok = false;
        const int us = s.NextMessageSpin.toInt(&ok);
        // For example, "500" gives 500 microseconds, while "20000" exceeds the 10000 cap and
        // throws.
        if (!ok || us < 0 || us > MaxNextMessageSpinUs)
            throw keyError(QStringLiteral("NextMessageSpin"),
                           QStringLiteral("\"%1\" is not a number of microseconds (0 to %2)")
                               .arg(s.NextMessageSpin)
                               .arg(MaxNextMessageSpinUs));
        o.nextMessageSpinUs = us;
    }
    if (!s.TlsCertificate.isEmpty()) {
        o.tls = tlsConfiguration(s, QDir(home));
    } else if (!s.TlsKey.isEmpty() || !s.TlsClientCA.isEmpty()) {
        throw keyError(s.TlsKey.isEmpty() ? QStringLiteral("TlsClientCA")
                                          : QStringLiteral("TlsKey"),
                       QStringLiteral("set without TlsCertificate"));
    }
    return o;
}

} // namespace ovhl7
