// Senders that misbehave, against the ovhl7 program in service mode over
// loopback TCP: one that never reads its acknowledgements, one that stalls
// in the middle of a message, many that connect at once, one that sends a
// message byte by byte, one whose header the acknowledgement cannot copy
// as is. None of them may hurt the service or the senders after them.

#include "support/EventPump.h"
#include "support/ServiceProcess.h"
#include "support/TestSender.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace ovhl7::test;

namespace {

const QByteArray SB("\x0b");
const QByteArray EB("\x1c\r");

QByteArray message(const QByteArray& controlId)
{
    return "MSH|^~\\&|REG|HOSP|X|Y|20260101120000||ADT^A01|" + controlId +
           "|P|2.3\rEVN|A01|20260101120000\rPID|1||" + controlId.left(20) + "||DOE^JOHN\r";
}

QByteArray framed(const QByteArray& m)
{
    return SB + m + EB;
}

// The control id an acknowledgement answers (MSA-2).
QByteArray answeredId(const QByteArray& ack)
{
    const qsizetype msa = ack.indexOf("\rMSA|");
    return msa < 0 ? QByteArray() : ack.mid(msa + 1).split('|').value(2);
}

class SenderLimitsTest : public ::testing::Test
{
  protected:
    void startService(const QString& extra = {})
    {
        ASSERT_EQ(service.start("Database1=ORVANE\r\nQuote=Y\r\n" + extra), "");
    }

    void TearDown() override
    {
        if (service.running()) {
            EXPECT_TRUE(service.stop());
        }
    }

    ServiceProcess service;
};

// A sender that writes messages without ever reading its acknowledgements
// is no longer read from once they pile up: the service stays small, drops
// the sender when nothing is taken for the send time-out, and serves the
// next one.
TEST_F(SenderLimitsTest, SenderThatNeverReadsIsHeldBackThenDropped)
{
    startService("SendTimeout=3\r\n");
    QTcpSocket greedy;
    // Its own side takes almost nothing from the system either.
    greedy.setReadBufferSize(1024);
    greedy.connectToHost(QHostAddress::LocalHost, service.port());
    ASSERT_TRUE(greedy.waitForConnected(5000));
    // Long control ids make the acknowledgements twice the size of the
    // messages they answer.
    const QByteArray id(16 * 1024, 'C');
    qint64 sent = 0, peak = 0;
    QElapsedTimer clock;
    clock.start();
    int n = 0;
    while (clock.elapsed() < 6000) {
        if (greedy.bytesToWrite() < 1024 * 1024) {
            const QByteArray f = framed(message(id + QByteArray::number(++n)));
            greedy.write(f);
            sent += f.size();
        }
        greedy.waitForBytesWritten(20);
        if (n % 20 == 0)
            peak = qMax(peak, service.residentBytes());
    }
    peak = qMax(peak, service.residentBytes());
    RecordProperty("PeakResidentBytes", QByteArray::number(peak).toStdString());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 100 * 1024 * 1024) << "sent " << sent;

    // Nothing was taken: it is dropped after the send time-out.
    ASSERT_TRUE(service.waitForLog("Sender dropped on ", 1, 10000))
        << service.dailyLog().right(2000).toStdString();
    EXPECT_TRUE(
        pumpUntil([&] { return greedy.state() == QAbstractSocket::UnconnectedState; }, 5000));

    TestSender next;
    ASSERT_TRUE(next.connectTo(service.port()));
    next.send(framed(message("NEXT")));
    ASSERT_TRUE(next.waitForAcks(1, 20000));
    EXPECT_EQ(answeredId(next.acks().first()), "NEXT");
}

struct StallCase
{
    const char* name;
    int byteEveryMs; // 0: part of a frame, then silence
};

void PrintTo(const StallCase& c, std::ostream* os)
{
    *os << c.name;
}

class StalledSenderTest : public SenderLimitsTest, public ::testing::WithParamInterface<StallCase>
{
};

// A message that does not arrive whole within the incomplete-message
// time-out is dropped with its connection, and the sender waiting behind
// it is served.
TEST_P(StalledSenderTest, IsDroppedAndTheNextOneServed)
{
    startService("IncompleteTimeout=2\r\n");
    TestSender stalled;
    ASSERT_TRUE(stalled.connectTo(service.port()));
    const QByteArray m = framed(message("STALL"));
    stalled.send(m.left(40));

    TestSender next;
    ASSERT_TRUE(next.connectTo(service.port()));
    next.send(framed(message("AFTER")));

    QElapsedTimer clock;
    clock.start();
    qsizetype at = 40;
    const int every = GetParam().byteEveryMs;
    ASSERT_TRUE(pumpUntil(
        [&] {
            if (every > 0 && at < m.size() - 2 && clock.elapsed() >= (at - 39) * every &&
                stalled.socket.state() == QAbstractSocket::ConnectedState)
                stalled.send(m.mid(at++, 1));
            return !next.acks().isEmpty();
        },
        15000));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_EQ(answeredId(next.acks().first()), "AFTER");
    EXPECT_TRUE(stalled.acks().isEmpty());
    EXPECT_TRUE(pumpUntil(
        [&] { return stalled.socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(service.dailyLog().contains(": it did not arrive whole within 2 seconds; the "
                                            "connection is closed"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StalledSenderTest,
                         ::testing::Values(StallCase{"PartThenSilence", 0},
                                           StallCase{"ByteEvery100ms", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ten senders connecting at the same moment are all served, one after the
// other, and none is turned away.
TEST_F(SenderLimitsTest, TenSendersAtOnceAreAllServed)
{
    startService();
    constexpr int Senders = 10;
    std::vector<std::unique_ptr<TestSender>> senders;
    int errors = 0;
    for (int i = 0; i < Senders; ++i) {
        senders.push_back(std::make_unique<TestSender>());
        QObject::connect(&senders.back()->socket, &QAbstractSocket::errorOccurred,
                         [&errors](QAbstractSocket::SocketError) { ++errors; });
        senders.back()->socket.connectToHost(QHostAddress::LocalHost, service.port());
    }
    // The system accepts them all at once, whoever is being served.
    ASSERT_TRUE(pumpUntil([&] {
        for (auto& s : senders) {
            if (s->socket.state() != QAbstractSocket::ConnectedState)
                return false;
        }
        return true;
    }));
    for (int i = 0; i < Senders; ++i)
        senders[i]->send(framed(message("S" + QByteArray::number(i))));
    ASSERT_TRUE(pumpUntil(
        [&] {
            int answered = 0;
            for (auto& s : senders) {
                if (s->acks().isEmpty())
                    continue;
                ++answered;
                // Answered: it goes, and lets the next one in.
                if (s->socket.state() == QAbstractSocket::ConnectedState)
                    s->socket.disconnectFromHost();
            }
            return answered == Senders;
        },
        30000));
    for (int i = 0; i < Senders; ++i)
        EXPECT_EQ(answeredId(senders[i]->acks().first()), "S" + QByteArray::number(i));
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(service.dailyLog().count("Connected on "), Senders);
}

// A 190-byte message sent a few bytes at a time writes one waiting line to
// the daily log, not one per read.
TEST_F(SenderLimitsTest, SlowMessageWritesOneWaitingLine)
{
    startService();
    TestSender slow;
    ASSERT_TRUE(slow.connectTo(service.port()));
    QByteArray m = framed(message("SLOW"));
    m.insert(m.size() - 2, QByteArray(190 - m.size(), 'Z'));
    ASSERT_EQ(m.size(), 190);
    for (qsizetype at = 0; at < m.size(); at += 4) {
        slow.send(m.mid(at, 4));
        pumpFor(10);
    }
    ASSERT_TRUE(slow.waitForAcks(1));
    EXPECT_EQ(answeredId(slow.acks().first()), "SLOW");
    EXPECT_EQ(service.dailyLog().count("Incomplete message...Waiting for more data."), 1);
}

// A frame of junk over 16 MiB is dropped with a line in the daily log, and
// the screen shows only the first 64 KB of it.
TEST_F(SenderLimitsTest, OverLongFrameShowsLittleOnTheScreen)
{
    startService();
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(service.port()));
    sender.send(SB + QByteArray(17 * 1024 * 1024, 'x') + EB + framed(message("AFTERJUNK")));
    ASSERT_TRUE(sender.waitForAcks(1, 60000));
    EXPECT_EQ(answeredId(sender.acks().first()), "AFTERJUNK");
    EXPECT_TRUE(service.dailyLog().contains("Message longer than 16777216 bytes dropped on "));
    EXPECT_LT(service.screen().size(), 1024 * 1024);
}

// The acknowledgement can always be read and matched: separators that
// cannot be written fall back to "|" and "^~\&"; a control id that is no
// valid UTF-8 comes back byte for byte.
TEST_F(SenderLimitsTest, AcknowledgementsOfOddHeadersCanBeMatched)
{
    startService();
    TestSender sender;
    ASSERT_TRUE(sender.connectTo(service.port()));
    sender.send(framed("MSH"));
    ASSERT_TRUE(sender.waitForAcks(1));
    EXPECT_TRUE(sender.acks()[0].startsWith("MSH|^~\\&|ORVANES|KAV7070|"))
        << sender.acks()[0].toStdString();
    EXPECT_TRUE(sender.acks()[0].contains("\rMSA|AA|"));

    const QByteArray id("ID\xff\xc3(");
    sender.send(framed("MSH|^~\\&|REG|HOSP|X|Y|20260101120000||ADT^A01|" + id +
                       "|P|2.5||||||UNICODE UTF-8\rEVN|A01|20260101120000\rPID|1||77\r"));
    ASSERT_TRUE(sender.waitForAcks(2));
    EXPECT_EQ(answeredId(sender.acks()[1]), id);
    ASSERT_TRUE(service.waitForLog("Invalid UTF-8 in the message received on "));
}

} // namespace
