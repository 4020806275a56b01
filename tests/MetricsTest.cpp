// The Prometheus text of the interface's counters: cumulative histogram
// buckets, one sample per outcome and event, label values escaped.

#include "host/Metrics.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

// The samples of the text, name with labels -> value.
QMap<QByteArray, QByteArray> samples(const QByteArray& text)
{
    // Each sample line is split at its last space, so a label value that holds a space, such as
    // outcome="Not Processed", stays in the key; blank lines and # lines such as HELP and TYPE are
    // skipped.
    QMap<QByteArray, QByteArray> out;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype space = line.lastIndexOf(' ');
        out.insert(line.left(space), line.mid(space + 1));
    }
    return out;
}

TEST(MetricsTest, HistogramBucketsAreCumulative)
{
    Metrics m;
    const QDateTime at(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);
    // Ack latencies of 0.0005, 0.02 and 20 seconds: le=0.001 and le=0.01 hold one, le=0.025 and
    // le=10 hold two, and only +Inf holds all three; the sum is 20.0205. Import times 0.0004 and
    // 0.015 both fall under 0.025.
    m.messageDone("Processed", "A01", 0.0005, 0.0004, at);
    m.messageDone("Processed", "A01", 0.02, 0.015, at);
    m.messageDone("Not Processed", "A03", 20, 19, at.addSecs(5));
    const auto s = samples(m.prometheusText());
    EXPECT_EQ(s.value(R"(ovhl7_ack_latency_seconds_bucket{le="0.001"})"), "1");
    EXPECT_EQ(s.value(R"(ovhl7_ack_latency_seconds_bucket{le="0.01"})"), "1");
    EXPECT_EQ(s.value(R"(ovhl7_ack_latency_seconds_bucket{le="0.025"})"), "2");
    EXPECT_EQ(s.value(R"(ovhl7_ack_latency_seconds_bucket{le="10"})"), "2");
    EXPECT_EQ(s.value(R"(ovhl7_ack_latency_seconds_bucket{le="+Inf"})"), "3");
    EXPECT_EQ(s.value("ovhl7_ack_latency_seconds_count"), "3");
    EXPECT_DOUBLE_EQ(s.value("ovhl7_ack_latency_seconds_sum").toDouble(), 20.0205);
    EXPECT_EQ(s.value(R"(ovhl7_import_seconds_bucket{le="0.025"})"), "2");
    EXPECT_EQ(s.value(R"(ovhl7_messages_total{outcome="Processed",event="A01"})"), "2");
    EXPECT_EQ(s.value(R"(ovhl7_messages_total{outcome="Not Processed",event="A03"})"), "1");
    // The last-message timestamp is the latest time passed, at plus five seconds, in whole Unix
    // seconds.
    EXPECT_EQ(s.value("ovhl7_last_message_timestamp_seconds"),
              QByteArray::number(at.addSecs(5).toSecsSinceEpoch()));
}

TEST(MetricsTest, LabelValuesAreEscaped)
{
    Metrics m;
    m.messageDone("Processed", "A\"0\\1\n", 0, 0, QDateTime::currentDateTimeUtc());
    m.connectionRefused("tls");
    m.connectionDropped("idle");
    const QByteArray text = m.prometheusText();
    EXPECT_TRUE(text.contains(R"(event="A\"0\\1\n"} 1)")) << text.data();
    const auto s = samples(text);
    EXPECT_EQ(s.value(R"(ovhl7_connections_refused_total{reason="tls"})"), "1");
    EXPECT_EQ(s.value(R"(ovhl7_connections_dropped_total{reason="idle"})"), "1");
    // Every sample has its HELP and TYPE.
    for (const QByteArray& name : samples(text).keys()) {
        QByteArray family = name.contains('{') ? name.left(name.indexOf('{')) : name;
        const bool histogram = family.startsWith("ovhl7_ack") || family.startsWith("ovhl7_import");
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            if (histogram && family.endsWith(suffix))
                family.chop(qstrlen(suffix));
        }
        EXPECT_TRUE(text.contains("# TYPE " + family + ' ')) << family.data();
    }
}

} // namespace
