#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace ovhl7 {

// Tells systemd how the service is doing (Type=notify): ready once it
// listens, stopping when it ends, and a watchdog ping every half of
// WatchdogSec from the event loop, so that a loop hung in a message stops
// the pings and systemd restarts the service. Does nothing when not started
// by systemd (no NOTIFY_SOCKET).
class ServiceNotifier : public QObject
{
    Q_OBJECT
  public:
    explicit ServiceNotifier(QObject* parent = nullptr);

    void ready(const QString& status);
    void stopping();
    bool isReady() const { return ready_; }
    // The ping interval, 0 when systemd asked for no watchdog.
    int watchdogIntervalMs() const { return watchdog_.isActive() ? watchdog_.interval() : 0; }

  private:
    QTimer watchdog_;
    bool ready_ = false;
};

} // namespace ovhl7
