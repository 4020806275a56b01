#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <array>

namespace ovhl7 {

// Counters of the interface's work since start-up, rendered in the
// Prometheus text format. Plain integers and a fixed set of histogram
// buckets: counting costs a few additions per message. Single thread, like
// the listener that feeds it.
class Metrics
{
  public:
    Metrics() { started_.start(); }

    // A message answered, with its outcome ("Processed", "Not Processed",
    // "Critical Error"), its event and the seconds from its last byte to
    // its acknowledgement, of which importSeconds went to the import step
    // (database calls included).
    void messageDone(const QString& outcome, const QString& event, double latencySeconds,
                     double importSeconds, const QDateTime& at);
    void bytesReceived(qint64 n) { bytes_ += n; }
    void connectionServed() { ++connections_; }
    void connectionRefused(const QString& reason) { ++refused_[reason]; }
    void connectionDropped(const QString& reason) { ++dropped_[reason]; }

    QByteArray prometheusText() const;

  private:
    // Upper bounds in seconds; a last implicit +Inf.
    static constexpr std::array<double, 12> Bounds{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                   0.1,   0.25,   0.5,   1,    2.5,   10};
    struct Histogram
    {
        std::array<qint64, Bounds.size()> buckets{}; // not cumulative here
        qint64 count = 0;
        double sum = 0;
        void observe(double seconds);
        void render(QByteArray& out, const char* name, const char* help) const;
    };

    QMap<QPair<QString, QString>, qint64> messages_; // (outcome, event)
    QMap<QString, qint64> refused_;
    QMap<QString, qint64> dropped_;
    qint64 bytes_ = 0;
    qint64 connections_ = 0;
    Histogram ackLatency_;
    Histogram importTime_;
    QDateTime lastMessage_;
    QElapsedTimer started_;
};

} // namespace ovhl7
