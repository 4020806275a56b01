#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>

namespace ovhl7::test {

namespace {

// openssl runs with folder as its working directory, so relative file names land there; merged
// output puts its error text into the failure message.
QString run(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted(10000))
        return QStringLiteral("openssl does not start: ") + p.errorString();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(args.join(u' '), p.readAll());
    return {};
}

} // namespace

// Files are named relative to folder_, which make sets.
QString TestCertificates::path(const QString& name) const
{
    return QDir(folder_).filePath(name);
}

QString TestCertificates::make(const QString& folder)
{
    // Set first because signedBy builds paths through path().
    folder_ = folder;
    // Every certificate is valid for two days.
    const QString days = QStringLiteral("2");
    auto key = [&](const QString& name) {
        return run(folder, {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                            "-out", name});
    };
    auto selfSigned = [&](const QString& keyName, const QString& certName, const QString& cn) {
        return run(folder, {"req", "-x509", "-new", "-key", keyName, "-out", certName, "-days",
                            days, "-subj", "/CN=" + cn});
    };
    // A certificate for keyName signed by the CA caName, with the extensions
    // in extFile.
    auto signedBy = [&](const QString& base, const QString& caName, const QString& cn,
                        const QString& ext) -> QString {
        // Each leaf certificate gets a key, a CSR and a signature from its CA, with the extensions
        // read from base.ext.
        QFile extFile(path(base + ".ext"));
        if (!extFile.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write ") + extFile.fileName();
        extFile.write(ext.toLatin1());
        extFile.close();
        if (QString e = key(base + ".key"); !e.isEmpty())
            return e;
        if (QString e = run(folder, {"req", "-new", "-key", base + ".key", "-out", base + ".csr",
                                     "-subj", "/CN=" + cn});
            !e.isEmpty())
            return e;
        // -CAcreateserial lets openssl write a serial file for the CA when none exists yet.
        return run(folder, {"x509", "-req", "-in", base + ".csr", "-CA", caName + ".pem", "-CAkey",
                            caName + ".key", "-CAcreateserial", "-out", base + ".pem", "-days",
                            days, "-extfile", base + ".ext"});
    };
    // Steps run in order and stop at the first failure; each CA's key and pem must exist before
    // signedBy uses them.
    for (const auto& step : std::initializer_list<std::function<QString()>>{
             [&] { return key("ca.key"); },
             [&] { return selfSigned("ca.key", "ca.pem", "OVHL7 Test CA"); },
             [&] { return key("rogue-ca.key"); },
             [&] { return selfSigned("rogue-ca.key", "rogue-ca.pem", "Rogue CA"); },
             [&] {
                 return signedBy("server", "ca", "localhost",
                                 "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                 "extendedKeyUsage=serverAuth\n");
             },
             [&] { return signedBy("client", "ca", "sender", "extendedKeyUsage=clientAuth\n"); },
             [&] {
                 // Signed by rogue-ca, so it does not chain to ca.pem.
                 return signedBy("rogue", "rogue-ca", "rogue", "extendedKeyUsage=clientAuth\n");
             },
             [&] { return key("other.key"); },
         }) {
        if (QString e = step(); !e.isEmpty())
            return e;
    }
    return {};
}

} // namespace ovhl7::test
