// Who may reach the one sender slot, against the ovhl7 program in service
// mode over loopback TCP: TLS with sender certificates, plaintext and TLS
// on the wrong kind of port, senders outside the allowed list, and senders
// that connect and then say nothing. Whoever is turned away, the next
// sender is served.

#include "support/CaseNames.h"
#include "support/EventPump.h"
#include "support/ServiceProcess.h"
#include "support/TestCertificates.h"
#include "support/TestSender.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace ovhl7::test;

namespace {

using ovhl7::test::PrintTo;

// These bytes wrap a message whenever a test writes to a raw socket itself instead of going
// through hl7send.
const QByteArray SB("\x0b");
const QByteArray EB("\x1c\r");

QByteArray message(const QByteArray& controlId)
{
    // The control id is repeated as the chart number, so a message that got through can be found
    // in the daily log by that id.
    return "MSH|^~\\&|REG|HOSP|X|Y|20260101120000||ADT^A01|" + controlId +
           "|P|2.3\rEVN|A01|20260101120000\rPID|1||" + controlId + "||DOE^JOHN\r";
}

class SecureTransportTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Certificates go into the service's home before any start, so the configuration can name
        // them by bare file name, as MutualTls does.
        const QString error = certs.make(service.home());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    void TearDown() override
    {
        if (service.running()) {
            EXPECT_TRUE(service.stop());
        }
    }

    void startService(const QString& extra)
    {
        // Each extra setting must end in "\r\n" like the base lines, because it is appended as it
        // is.
        ASSERT_EQ(service.start("Database1=ORVANE\r\nQuote=Y\r\n" + extra), "");
    }

    // A file with one message, for hl7send.
    QString messageFile(const QByteArray& controlId)
    {
        const QString path = service.path(QString::fromLatin1(controlId) + ".hl7");
        QFile f(path);
        // A failed open is only a non-fatal failure; the path is returned anyway, and hl7send will
        // then report the missing message.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(message(controlId));
        return path;
    }

    // The five-second timeout keeps a refused hl7send run from hanging the test.
    QStringList to() const { return {"--port", QString::number(service.port()), "--timeout", "5"}; }

    QStringList tlsAs(const QString& who) const
    {
        QStringList args{"--tls", "--ca", certs.path("ca.pem")};
        // An empty name gives TLS with the CA only and no client certificate, which is the
        // WithoutCertificate case and the TLS-on-plain-port case.
        if (!who.isEmpty())
            args << "--cert" << certs.path(who + ".pem") << "--key" << certs.path(who + ".key");
        return args;
    }

    static const char* MutualTls;

    ServiceProcess service;
    TestCertificates certs;
};

// With a client CA configured, the service asks each sender for a certificate signed by ca.pem, on
// top of presenting its own.
const char* SecureTransportTest::MutualTls =
    "TlsCertificate=server.pem\r\nTlsKey=server.key\r\nTlsClientCA=ca.pem\r\n";

TEST_F(SecureTransportTest, SenderWithCertificateOfTheCaGetsItsAcceptance)
{
    startService(MutualTls);
    // + binds tighter than <<, so the message file goes after the port and TLS arguments.
    const SenderRun r = hl7send(to() + tlsAs("client") << messageFile("TLS1"));
    EXPECT_EQ(r.exitCode, 0) << r.out.data();
    EXPECT_TRUE(r.out.contains("MSA|AA|TLS1")) << r.out.data();
    EXPECT_TRUE(service.waitForLog(": A01   on DataBase(ORVANE)"));
}

struct RefusedSender
{
    const char* name;
    const char* certificate; // "" : none
};

class RefusedTlsSenderTest : public SecureTransportTest,
                             public ::testing::WithParamInterface<RefusedSender>
{
};

// A sender the CA does not vouch for fails the handshake: a log line, its
// connection closed, no acceptance; the sender after it is served.
TEST_P(RefusedTlsSenderTest, IsRefusedAndTheNextSenderServed)
{
    startService(MutualTls);
    // "" gives a TLS sender with no certificate, and "rogue" one whose certificate the configured
    // CA did not issue.
    const SenderRun refused = hl7send(to() + tlsAs(GetParam().certificate) << messageFile("BAD1"));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_FALSE(refused.out.contains("MSA|AA")) << refused.out.data();
    EXPECT_TRUE(service.waitForLog("TLS handshake with 127.0.0.1 failed on "))
        << service.dailyLog().right(2000).data();

    const SenderRun next = hl7send(to() + tlsAs("client") << messageFile("NEXT"));
    EXPECT_TRUE(next.out.contains("MSA|AA|NEXT")) << next.out.data();
    // BAD1 never reaching the log shows the message was never read, not merely rejected after
    // processing.
    EXPECT_FALSE(service.dailyLog().contains("BAD1"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTlsSenderTest,
                         ::testing::Values(RefusedSender{"WithoutCertificate", ""},
                                           RefusedSender{"CertificateOfAnotherCa", "rogue"}),
                         CaseName());

TEST_F(SecureTransportTest, PlaintextOnTlsPortIsClosedAndNextSenderServed)
{
    startService(MutualTls);
    TestSender plain;
    ASSERT_TRUE(plain.connectTo(service.port()));
    plain.send(SB + message("PLAIN") + EB);
    // The wait is long (15 s) because the server has to give up on a handshake that receives HL7
    // text instead.
    EXPECT_TRUE(pumpUntil([&] { return plain.socket.state() == QAbstractSocket::UnconnectedState; },
                          15000));
    // Nothing at all comes back, not even a negative acknowledgement.
    EXPECT_TRUE(plain.received.isEmpty());
    EXPECT_TRUE(service.waitForLog("TLS handshake with 127.0.0.1 failed on "));

    const SenderRun next = hl7send(to() + tlsAs("client") << messageFile("NEXT"));
    EXPECT_TRUE(next.out.contains("MSA|AA|NEXT")) << next.out.data();
    EXPECT_FALSE(service.dailyLog().contains("PLAIN"));
}

TEST_F(SecureTransportTest, TlsOnPlainPortIsClosedAndNextSenderServed)
{
    startService({});
    const SenderRun tls = hl7send(to() + tlsAs({}) << messageFile("TLS2"));
    EXPECT_NE(tls.exitCode, 0) << tls.out.data();
    EXPECT_TRUE(service.waitForLog("this port does not use TLS; the connection is closed"))
        << service.dailyLog().right(2000).data();

    const SenderRun next = hl7send(to() << messageFile("NEXT"));
    EXPECT_TRUE(next.out.contains("MSA|AA|NEXT")) << next.out.data();
}

// 127.0.0.2 is loopback too, but not on the list.
TEST_F(SecureTransportTest, SenderOutsideTheListIsRefusedAndLoggedAllowedOneServed)
{
    startService("AllowedSenders=127.0.0.1/32, 10.0.0.0/8\r\n");
    QTcpSocket outsider;
    ASSERT_TRUE(outsider.bind(QHostAddress("127.0.0.2")));
    outsider.connectToHost(QHostAddress::LocalHost, service.port());
    ASSERT_TRUE(outsider.waitForConnected(5000));
    outsider.write(SB + message("OUTSIDE") + EB);
    EXPECT_TRUE(
        pumpUntil([&] { return outsider.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(service.waitForLog("Sender refused on "));
    EXPECT_TRUE(service.dailyLog().contains(": 127.0.0.2 is not an allowed sender"))
        << service.dailyLog().data();
    // The refusal shows both in the daily log and on the service's screen output.
    EXPECT_TRUE(service.screen().contains("127.0.0.2 is not an allowed sender"));

    const SenderRun inside = hl7send(to() << messageFile("INSIDE"));
    EXPECT_TRUE(inside.out.contains("MSA|AA|INSIDE")) << inside.out.data();
    EXPECT_FALSE(service.dailyLog().contains("OUTSIDE"));
}

// Listening on one address of the machine only.
TEST_F(SecureTransportTest, ListensOnTheConfiguredAddressOnly)
{
    startService("ListenAddress=127.0.0.2\r\n");
    const SenderRun other = hl7send(to() << "--host"
                                         << "127.0.0.1" << messageFile("OTHER"));
    EXPECT_NE(other.exitCode, 0);
    EXPECT_TRUE(other.out.contains("cannot connect")) << other.out.data();
    const SenderRun own = hl7send(to() << "--host"
                                       << "127.0.0.2" << messageFile("OWN"));
    EXPECT_TRUE(own.out.contains("MSA|AA|OWN")) << own.out.data();
}

// A sender that connects and sends nothing is dropped after the idle time;
// the sender that waited behind it is served.
TEST_F(SecureTransportTest, IdleSenderIsDroppedAndNextSenderServed)
{
    // The idle time is in seconds, as the expected "for 1 seconds" log line shows.
    startService("IdleTimeout=1\r\n");
    TestSender silent;
    ASSERT_TRUE(silent.connectTo(service.port()));
    // Waiting for the connect line makes sure the silent sender holds the single slot before the
    // next one connects and queues behind it.
    ASSERT_TRUE(service.waitForLog("Connected on "));
    TestSender next;
    ASSERT_TRUE(next.connectTo(service.port()));
    next.send(SB + message("AFTER") + EB);

    // An acknowledgement can only come after the silent sender is dropped, so ten seconds leaves
    // room for the one-second idle time.
    ASSERT_TRUE(next.waitForAcks(1, 10000));
    EXPECT_TRUE(next.acks().first().contains("MSA|AA|AFTER"));
    EXPECT_EQ(silent.socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(service.dailyLog().contains("Idle sender dropped on "));
    EXPECT_TRUE(service.dailyLog().contains("nothing received from 127.0.0.1 for 1 seconds"));
}

// Without IdleTimeout a silent sender keeps the line as before.
TEST_F(SecureTransportTest, WithoutIdleTimeSilentSenderStays)
{
    startService({});
    TestSender silent;
    ASSERT_TRUE(silent.connectTo(service.port()));
    // Two seconds is twice the idle time used above, so a silent sender would already have been
    // dropped if any default idle time applied.
    pumpFor(2000);
    EXPECT_EQ(silent.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_FALSE(service.dailyLog().contains("Idle sender dropped"));
}

} // namespace
