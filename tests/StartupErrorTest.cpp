// Bad operations settings stop the ovhl7 program at start-up, in service
// mode: a clear error naming the key and the file, exit status 1, and
// nothing left half started (neither the HL7 port nor the metrics port is
// listened on).

#include "support/CaseNames.h"
#include "support/ServiceProcess.h"
#include "support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovhl7::test;

namespace {

using ovhl7::test::PrintTo;

struct StartupCase
{
    const char* name;
    const char* ini;      // lines after Database1; %METRICS% is a free port
    const char* expected; // in what the program prints
};

class StartupErrorTest : public ::testing::TestWithParam<StartupCase>
{
};

TEST_P(StartupErrorTest, EndsWithStatusOneNamingKeyAndFile)
{
    QTemporaryDir home;
    TestCertificates certs;
    ASSERT_EQ(certs.make(home.path()), "");
    QFile notPem(QDir(home.path()).filePath("notpem.txt"));
    ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
    notPem.write("no certificate here\n");
    notPem.close();

    const quint16 port = freePort();
    // The metrics port is taken by someone else in one case.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 metrics = freePort();
    QString ini = QStringLiteral("[HL7]\r\nDatabase1=ORVANE\r\nQuote=Y\r\nPort=%1\r\n").arg(port) +
                  QString::fromLatin1(GetParam().ini);
    ini.replace("%TAKEN%", QString::number(taken.serverPort()));
    ini.replace("%METRICS%", QString::number(metrics));
    QFile f(QDir(home.path()).filePath("OVHL7.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ini.toLatin1());
    f.close();

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(OVHL7_BINARY_DIR "/ovhl7"), {"--service", "--home", home.path()});
    ASSERT_TRUE(p.waitForFinished(30000)) << "still running";
    const QByteArray out = p.readAll();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << out.data();
    const QByteArray expected = QByteArray(GetParam().expected)
                                    .replace("%HOME%", home.path().toUtf8())
                                    .replace("%TAKEN%", QByteArray::number(taken.serverPort()));
    EXPECT_TRUE(
        out.contains("Start-up error in " + QDir(home.path()).filePath("OVHL7.INI").toUtf8()))
        << out.data();
    EXPECT_TRUE(out.contains(expected)) << out.data();
    // Nothing was left listening (nor is the program there any more):
    // both ports are free.
    QTcpServer hl7, metricsServer;
    EXPECT_TRUE(hl7.listen(QHostAddress::Any, port));
    EXPECT_TRUE(metricsServer.listen(QHostAddress::LocalHost, metrics));
    EXPECT_FALSE(out.contains("Port: " + QByteArray::number(port))) << "it listened";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupErrorTest,
    ::testing::Values(
        StartupCase{"CertificateMissing",
                    "TlsCertificate=missing.pem\r\nTlsKey=server.key\r\nMetricsPort=%METRICS%\r\n",
                    "TlsCertificate: the file %HOME%/missing.pem does not exist"},
        StartupCase{"CertificateNotPem", "TlsCertificate=notpem.txt\r\nTlsKey=server.key\r\n",
                    "TlsCertificate: the file %HOME%/notpem.txt holds no PEM certificate"},
        StartupCase{"KeyDoesNotMatch", "TlsCertificate=server.pem\r\nTlsKey=other.key\r\n",
                    "TlsKey: the key in %HOME%/other.key does not belong to the certificate in "
                    "%HOME%/server.pem"},
        StartupCase{"MalformedNetwork", "AllowedSenders=10.0.0.0/40\r\nMetricsPort=%METRICS%\r\n",
                    "AllowedSenders: \"10.0.0.0/40\" is not an address or network (CIDR)"},
        StartupCase{"MetricsPortInUse", "MetricsPort=%TAKEN%\r\n",
                    "MetricsPort: cannot listen on 127.0.0.1:%TAKEN%"}),
    CaseName());

} // namespace
