/*
 * Keeps the interface's counters and two latency histograms and writes them out in the Prometheus
 * text format. messageDone feeds one counter per outcome and event pair, and both histograms.
 * prometheusText writes every family in a fixed order, each led by its HELP and TYPE lines, with
 * the labelled series in key order because QMap iterates sorted.
 */
#include "host/Metrics.h"

namespace ovhl7 {

namespace {

// A label value with the characters the format escapes.
QByteArray label(const QString& value)
{
    QByteArray v = value.toUtf8();
    // The backslash goes first; done after the quote, it would double the backslash just added,
    // turning a"b into a\\"b instead of a\"b.
    v.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n");
    return v;
}

void header(QByteArray& out, const char* name, const char* type, const char* help)
{
    out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

QByteArray number(double v)
{
    // Ten significant digits in the shorter of plain and exponent form, so the bounds read 0.0025,
    // 1 and 10 rather than padded decimals.
    return QByteArray::number(v, 'g', 10);
}

} // namespace

void Metrics::Histogram::observe(double seconds)
{
    ++count;
    sum += seconds;
    // A value goes into the first bucket whose bound it does not exceed, so 0.003 goes into the
    // 0.005 one. Above 10 it enters no bucket and shows only in count and sum, hence under +Inf.
    for (size_t i = 0; i < Bounds.size(); ++i) {
        if (seconds <= Bounds[i]) {
            ++buckets[i];
            return;
        }
    }
}

void Metrics::Histogram::render(QByteArray& out, const char* name, const char* help) const
{
    header(out, name, "histogram", help);
    // The format wants cumulative buckets, so the stored per-bucket counts are summed as they are
    // written: 1, 0, 2 come out as 1, 1, 3.
    qint64 cumulative = 0;
    for (size_t i = 0; i < Bounds.size(); ++i) {
        cumulative += buckets[i];
        out += QByteArray(name) + "_bucket{le=\"" + number(Bounds[i]) + "\"} " +
               QByteArray::number(cumulative) + '\n';
    }
    out += QByteArray(name) + "_bucket{le=\"+Inf\"} " + QByteArray::number(count) + '\n';
    out += QByteArray(name) + "_sum " + number(sum) + '\n';
    out += QByteArray(name) + "_count " + QByteArray::number(count) + '\n';
}

void Metrics::messageDone(const QString& outcome, const QString& event, double latencySeconds,
                          double importSeconds, const QDateTime& at)
{
    // The first message of a new pair creates its entry at zero.
    ++messages_[{outcome, event}];
    ackLatency_.observe(latencySeconds);
    importTime_.observe(importSeconds);
    lastMessage_ = at;
}

QByteArray Metrics::prometheusText() const
{
    QByteArray out;
    header(out, "ovhl7_messages_total", "counter", "Messages processed, by outcome and event.");
    for (auto it = messages_.cbegin(); it != messages_.cend(); ++it)
        out += "ovhl7_messages_total{outcome=\"" + label(it.key().first) + "\",event=\"" +
               label(it.key().second) + "\"} " + QByteArray::number(it.value()) + '\n';
    header(out, "ovhl7_received_bytes_total", "counter", "Bytes received from senders.");
    out += "ovhl7_received_bytes_total " + QByteArray::number(bytes_) + '\n';
    header(out, "ovhl7_connections_total", "counter", "Senders served.");
    out += "ovhl7_connections_total " + QByteArray::number(connections_) + '\n';
    header(out, "ovhl7_connections_refused_total", "counter",
           "Senders turned away before being served, by reason.");
    for (auto it = refused_.cbegin(); it != refused_.cend(); ++it)
        out += "ovhl7_connections_refused_total{reason=\"" + label(it.key()) + "\"} " +
               QByteArray::number(it.value()) + '\n';
    header(out, "ovhl7_connections_dropped_total", "counter",
           "Served senders dropped by the interface, by reason.");
    for (auto it = dropped_.cbegin(); it != dropped_.cend(); ++it)
        out += "ovhl7_connections_dropped_total{reason=\"" + label(it.key()) + "\"} " +
               QByteArray::number(it.value()) + '\n';
    ackLatency_.render(out, "ovhl7_ack_latency_seconds",
                       "Seconds from a message's last byte to its acknowledgement.");
    importTime_.render(out, "ovhl7_import_seconds",
                       "Seconds of the import step of a message (its database calls).");
    header(out, "ovhl7_last_message_timestamp_seconds", "gauge",
           "Unix time of the last message answered (0: none yet).");
    // Before any message the date is invalid and the gauge reads 0.
    out += "ovhl7_last_message_timestamp_seconds " +
           QByteArray::number(lastMessage_.isValid() ? lastMessage_.toSecsSinceEpoch() : 0) + '\n';
    header(out, "ovhl7_uptime_seconds", "gauge", "Seconds since the interface started.");
    out += "ovhl7_uptime_seconds " + number(started_.elapsed() / 1000.0) + '\n';
    return out;
}

} // namespace ovhl7
