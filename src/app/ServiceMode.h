#pragma once

#include "app/ServiceNotifier.h"
#include "common/LogColour.h"
#include "common/MessageIcon.h"

#include <QObject>
#include <QTimer>
#include <cstdio>

namespace ovhl7 {

class Controller;

// The interface without a window: on-screen log lines, the caption and
// message boxes go to standard output; no one answers questions (so the
// configuration command is never confirmed). The program ends when the
// controller asks to unload, with its exit code.
//
// Without a window there is no configuration dialog to restart a listener
// that could not start (database unreachable, port in use), so the service
// tries again on its own every retry interval until it listens.
class ServiceMode : public QObject
{
    Q_OBJECT
  public:
    explicit ServiceMode(Controller& controller, std::FILE* out = stdout,
                         QObject* parent = nullptr);

    // A termination request from the system: ends like the Exit command.
    void requestEnd();

    // After the controller started: tells systemd the service is ready once
    // it listens (now, or when a retry succeeds).
    void started();

    static constexpr int DefaultRetryMs = 60000;
    void setRetryInterval(int ms) { retryTimer_.setInterval(ms); }

  private:
    void print(const QString& text);
    void end();
    void retryListening();
    void notifyWhenListening();

    Controller& controller_;
    std::FILE* out_;
    QTimer retryTimer_;
    ServiceNotifier notifier_;
};

} // namespace ovhl7
