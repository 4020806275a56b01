// /health and /metrics of the ovhl7 program in service mode: the counters
// equal what was sent (good, refused and failing messages), and health
// follows the database.

#include "support/HttpGet.h"
#include "support/ServiceProcess.h"
#include "support/SqliteRows.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ovhl7::test;

namespace {

const QByteArray SB("\x0b");
const QByteArray EB("\x1c\r");

QByteArray message(const QByteArray& event, const QByteArray& controlId)
{
    return "MSH|^~\\&|REG|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^" + event + '|' + controlId +
           "|P|2.3\rEVN|" + event + "|20261212093000\rPID|1||" + controlId +
           "^^^GENHOSP^MR||DOE^JANE\r";
}

// The value of one sample of the metrics text; -1 when it is not there.
double sample(const QByteArray& text, const QByteArray& nameAndLabels)
{
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(nameAndLabels + ' '))
            return line.mid(nameAndLabels.size() + 1).toDouble();
    }
    return -1;
}

// How many first-pass outcome lines of this kind the log holds.
qsizetype outcomes(const QByteArray& log, const QByteArray& prefix)
{
    qsizetype n = 0;
    for (const QByteArray& line : log.split('\n')) {
        if (line.startsWith(prefix) && line.contains("   on DataBase(ORVANE)"))
            ++n;
    }
    return n;
}

class HealthMetricsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        metricsPort = freePort();
        ASSERT_EQ(service.start(QStringLiteral("Database1=ORVANE\r\nQuote=Y\r\n"
                                               "AllowedSenders=127.0.0.1\r\nMetricsPort=%1\r\n")
                                    .arg(metricsPort)),
                  "");
    }
    void TearDown() override
    {
        if (service.running()) {
            EXPECT_TRUE(service.stop());
        }
    }

    // Sends over one connection; the acknowledgements that came.
    int send(const QList<QByteArray>& messages)
    {
        const SendResult r = sendWithHl7send(service.port(), messages, true, service.home());
        EXPECT_EQ(r.error, "");
        return int(r.acks.size());
    }

    quint16 metricsPort = 0;
    ServiceProcess service;
};

TEST_F(HealthMetricsTest, CountersEqualWhatWasSent)
{
    // Good and not processed messages.
    const QList<QByteArray> first{message("A01", "M1"), message("A08", "M2"), message("X40", "M3")};
    ASSERT_EQ(send(first), 3);
    // A failing one: the import table is gone while it is processed.
    QString error;
    sqliteRows(service.databaseFile("ORVANE"),
               "alter table hl7_tempimport rename to hl7_tempimport_away", {}, &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(send({message("A01", "M4")}), 1);
    sqliteRows(service.databaseFile("ORVANE"),
               "alter table hl7_tempimport_away rename to hl7_tempimport", {}, &error);
    ASSERT_EQ(error, "");
    // Two refused senders: from outside the list.
    for (int i = 0; i < 2; ++i) {
        QTcpSocket outsider;
        ASSERT_TRUE(outsider.bind(QHostAddress("127.0.0.3")));
        outsider.connectToHost(QHostAddress::LocalHost, service.port());
        ASSERT_TRUE(outsider.waitForConnected(5000));
        outsider.waitForDisconnected(5000);
    }
    ASSERT_TRUE(service.waitForLog("is not an allowed sender", 2));

    const HttpReply metrics = httpGet(metricsPort, "/metrics");
    ASSERT_EQ(metrics.status, 200) << metrics.body.data();
    const QByteArray& m = metrics.body;
    const QByteArray log = service.dailyLog();

    const qsizetype processed = outcomes(log, "Processed: ");
    const qsizetype notProcessed = outcomes(log, "Not processed: ");
    const qsizetype critical = outcomes(log, "Critical Error: ");
    ASSERT_EQ(processed + notProcessed + critical, 4) << log.data();
    EXPECT_GE(critical, 1) << log.data();
    EXPECT_GE(notProcessed, 1) << log.data();

    // By outcome, summed over the events.
    auto total = [&](const QByteArray& outcome) {
        double sum = 0;
        static const QRegularExpression line(QString::fromLatin1(
            R"re(^ovhl7_messages_total\{outcome="([^"]*)",event="([^"]*)"\} (\d+)$)re"));
        for (const QByteArray& l : m.split('\n')) {
            const QRegularExpressionMatch match = line.match(QString::fromUtf8(l));
            if (match.hasMatch() && match.captured(1) == QString::fromUtf8(outcome))
                sum += match.captured(3).toDouble();
        }
        return sum;
    };
    EXPECT_EQ(total("Processed"), processed) << m.data();
    EXPECT_EQ(total("Not Processed"), notProcessed) << m.data();
    EXPECT_EQ(total("Critical Error"), critical) << m.data();
    EXPECT_EQ(sample(m, R"(ovhl7_messages_total{outcome="Not Processed",event="X40"})"), 1)
        << m.data();

    qint64 bytes = 0;
    for (const QByteArray& x : first)
        bytes += x.size() + 3;
    bytes += message("A01", "M4").size() + 3;
    EXPECT_EQ(sample(m, "ovhl7_received_bytes_total"), bytes);
    EXPECT_EQ(sample(m, "ovhl7_connections_total"), 2);
    EXPECT_EQ(sample(m, R"(ovhl7_connections_refused_total{reason="address"})"), 2);
    EXPECT_EQ(sample(m, "ovhl7_ack_latency_seconds_count"), 4);
    EXPECT_EQ(sample(m, R"(ovhl7_ack_latency_seconds_bucket{le="+Inf"})"), 4);
    EXPECT_GT(sample(m, "ovhl7_ack_latency_seconds_sum"), 0);
    EXPECT_EQ(sample(m, "ovhl7_import_seconds_count"), 4);
    EXPECT_GT(sample(m, "ovhl7_last_message_timestamp_seconds"), 1.7e9);
    EXPECT_GT(sample(m, "ovhl7_uptime_seconds"), 0);
}

// Health follows the database: a file that cannot be read as a database
// makes it 503 with the reason, and 200 once it is whole again.
TEST_F(HealthMetricsTest, HealthTurns503WhenDatabaseUnreadableAndBack)
{
    EXPECT_EQ(httpGet(metricsPort, "/health").status, 200);

    QFile db(service.databaseFile("ORVANE"));
    ASSERT_TRUE(db.open(QIODevice::ReadWrite));
    const QByteArray header = db.read(100);
    ASSERT_TRUE(header.startsWith("SQLite format 3"));
    // The tests run as root, for whom no file mode is unreadable: the
    // header is spoiled instead.
    db.seek(0);
    db.write(QByteArray(100, 'X'));
    db.flush();

    const HttpReply down = httpGet(metricsPort, "/health");
    EXPECT_EQ(down.status, 503);
    EXPECT_TRUE(down.body.contains("database ORVANE does not open")) << down.body.data();

    db.seek(0);
    db.write(header);
    db.close();
    EXPECT_EQ(httpGet(metricsPort, "/health").status, 200);
    EXPECT_EQ(httpGet(metricsPort, "/nothing").status, 404);
}

} // namespace
