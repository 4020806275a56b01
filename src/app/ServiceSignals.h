#pragma once

#include <QObject>

class QSocketNotifier;

namespace ovhl7 {

// Turns the system's termination requests (SIGTERM, SIGINT, SIGHUP) into a
// signal on the event loop, where the ordinary closing rules can run.
class ServiceSignals : public QObject
{
    Q_OBJECT
  public:
    explicit ServiceSignals(QObject* parent = nullptr);
    ~ServiceSignals() override;

  signals:
    void terminationRequested();

  private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace ovhl7
