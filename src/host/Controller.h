#pragma once

#include "common/MessageContext.h"
#include "common/Session.h"
#include "host/HealthServer.h"
#include "host/HostFlags.h"
#include "host/Listener.h"
#include "host/Metrics.h"

#include <QLockFile>
#include <QObject>
#include <functional>
#include <memory>

namespace ovhl7 {

// The interface host without its window: start-up, the closing rules, the
// commands of the main window, and the listener with the state it shares
// (the flags, the message context). The window and the service mode
// are views over it: they show what the session signals and ask the
// controller before they close.
class Controller : public QObject
{
    Q_OBJECT
  public:
    enum class StartResult
    {
        Running,
        SecondInstance, // another run holds the program folder: end silently
        Failed,         // reported as "Loading Program": end
    };

    // How a close was requested: the window's own close box (refused), or by
    // the program itself (Exit, EndProgram, the listener, the system
    // shutting down).
    enum class CloseRequest
    {
        CloseBox,
        Code,
    };

    Controller(const QString& home, const Clock& clock, EventLog& eventLog,
               QObject* parent = nullptr);
    ~Controller() override;

    Session& session() { return session_; }
    MessageContext& context() { return ctx_; }
    Listener& listener() { return listener_; }
    HostFlags& flags() { return flags_; }
    const Metrics& metrics() const { return metrics_; }
    // The port of /health and /metrics; 0 when MetricsPort is off.
    quint16 healthPort() const { return health_ ? health_->port() : 0; }

    // The configuration dialog, shown modally at start-up and by the
    // configuration command; unset, start-up goes straight on.
    std::function<void()> showConfiguration;

    // Refuses a second run on the same program folder, reads OVHL7.INI,
    // writes "HL7 Start at: ", checks the transport and metrics settings
    // (a bad one is a start-up error naming the key: Failed, nothing
    // started), starts /health and /metrics when configured, shows the
    // configuration dialog and starts listening.
    StartResult start();

    // The closing rules. True when the program may end now ("HL7 End at: "
    // has been written); false when the close is refused or deferred until
    // the message being processed has been acknowledged.
    bool queryClose(CloseRequest how);

    // Releases the socket (sending what is still queued), after queryClose
    // allowed the close.
    void unload();

    // Commands of the main window. Font is the window's own; it is allowed
    // only while no message is processed.
    void Exit();
    void EndProgram();
    void ClearCriticalMessage();
    void Configuration();
    bool fontAllowed() const { return !flags_.ImportBusy; }

    // 0 after an ordinary end; 1 when the program ended because it could not
    // go on (its database or socket failed), so that a service manager
    // restarts it.
    int exitCode() const { return exitCode_; }

  signals:
    // The view should close now, asking queryClose(CloseRequest::Code).
    void unloadRequested();
    void configurationEnabled(bool enabled);

  private:
    void writeLog(const QString& text);
    void terminate();
    void startOperations();
    QString healthProblem();

    Session session_;
    MessageContext ctx_;
    HostFlags flags_;
    Metrics metrics_;
    Listener listener_;
    std::unique_ptr<HealthServer> health_;
    std::unique_ptr<QLockFile> lock_;
    int exitCode_ = 0;
    bool unloaded_ = false;
};

} // namespace ovhl7
