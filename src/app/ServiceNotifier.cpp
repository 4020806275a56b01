/*
 * Sends systemd the readiness, stopping and watchdog notifications; readiness goes out once only.
 */
#include "app/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

namespace ovhl7 {

ServiceNotifier::ServiceNotifier(QObject* parent) : QObject(parent)
{
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // Half the watchdog time in milliseconds: 30,000,000 µs gives 15,000 ms; at least 1, so
        // the timer never gets a zero interval.
        watchdog_.setInterval(int(qMax<uint64_t>(usec / 2000, 1)));
        connect(&watchdog_, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
        watchdog_.start();
    }
}

void ServiceNotifier::ready(const QString& status)
{
    if (ready_)
        return;
    ready_ = true;
    sd_notify(0, ("READY=1\nSTATUS=" + status.toUtf8()).constData());
}

void ServiceNotifier::stopping()
{
    sd_notify(0, "STOPPING=1");
}

} // namespace ovhl7
