#pragma once

#include "common/Stamps.h"

#include <QDateTime>

namespace ovhl7 {

// Every time stamp of the interface (log lines, file names, acknowledgements)
// comes from one clock so that tests can step it, e.g. across midnight.
class Clock
{
  public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
  public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that only moves when told to.
class ManualClock final : public Clock
{
  public:
    explicit ManualClock(QDateTime t) : t_(std::move(t)) {}
    QDateTime now() const override { return t_; }
    void set(QDateTime t) { t_ = std::move(t); }
    void advanceSeconds(qint64 s) { t_ = t_.addSecs(s); }

  private:
    QDateTime t_;
};

// "yyyy/mm/dd hh:nn:ss", the stamp of log lines and ArrivalTime.
inline QString logStamp(const QDateTime& t)
{
    return formatStamp(t, u"yyyy/MM/dd HH:mm:ss");
}

// "yyyymmddhhnnss", the stamp of acknowledgements.
inline QString ackStamp(const QDateTime& t)
{
    return formatStamp(t, u"yyyyMMddHHmmss");
}

} // namespace ovhl7
