/*
 * Runs the host's life cycle around a Session, a MessageContext over it, and a Listener that is
 * given the context and the shared flags. start takes a lock on the program folder, loads the
 * settings, starts the transport and health endpoints, and begins listening. queryClose decides
 * whether the program may end, and unload then shuts the listener and the health server.
 * Configuration stops listening around the configuration dialog and starts again afterwards. The
 * ImportBusy, ExitPending and ListenAllowed flags decide whether a close or a configuration is
 * refused, deferred or carried out.
 */
#include "host/Controller.h"

#include "common/CriticalError.h"
#include "common/DatabaseSetup.h"
#include "common/LogFiles.h"
#include "common/OperationsSettings.h"
#include "common/SettingsFile.h"
#include "db/Connection.h"
#include "db/vdb.h"
#include "report/DefaultReport.h"

#include <QDir>

namespace ovhl7 {

namespace {

const QString CrLf = QStringLiteral("\r\n");

} // namespace

// Members are built in declaration order (session_, ctx_, flags_, metrics_, listener_), so the
// context and flags exist before the listener receives them.
Controller::Controller(const QString& home, const Clock& clock, EventLog& eventLog, QObject* parent)
    : QObject(parent), session_(home, clock, eventLog), ctx_(session_), listener_(ctx_, flags_)
{
    connect(&listener_, &Listener::unloadRequested, this, &Controller::unloadRequested);
    // A termination request from the listener sets exit code 1 before asking the view to close.
    connect(&listener_, &Listener::terminateRequested, this, &Controller::terminate);
    connect(&listener_, &Listener::configurationEnabled, this, &Controller::configurationEnabled);
    listener_.setMetrics(&metrics_);
}

Controller::~Controller() = default;

void Controller::writeLog(const QString& text)
{
    WriteToLog(ctx_, text, 0, QString());
}

Controller::StartResult Controller::start()
{
    // Reset so that a start begins with no message marked busy and no deferred exit.
    flags_.ImportBusy = false;
    flags_.ExitPending = false;

    // One run per program folder: a second one would fight over the port and
    // the log files. A lock left by a run that died is taken over.
    QDir().mkpath(session_.home());
    lock_ =
        std::make_unique<QLockFile>(QDir(session_.home()).filePath(QStringLiteral("OVHL7.LCK")));
    // A stale time of 0 lets a lock left by a run that is no longer alive be taken over at once.
    // tryLock(0) does not wait. Only LockFailedError counts as a second instance; any other lock
    // error carries on with the start.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0) && lock_->error() == QLockFile::LockFailedError)
        return StartResult::SecondInstance;

    flags_.ListenAllowed = true;
    try {
        // Read inside the try, so a bad settings file becomes a Failed start reported under
        // "Loading Program".
        session_.settings = ReadINI(session_.home());
        ensureDefaultReport(session_.home()); // a site edits it from there
        writeLog(CrLf + QStringLiteral("HL7 Start at: ") + logStamp(session_.clock().now()) + CrLf);
        startOperations();
        if (showConfiguration)
            showConfiguration();
        session_.setStatus(1, QStringLiteral("Stopped."));
        listener_.ActivateWinSock();
    } catch (const OvError& e) {
        ReportCriticalError(ctx_, QStringLiteral("Loading Program"), e);
        exitCode_ = 1;
        return StartResult::Failed;
    } catch (const std::exception& e) {
        ReportCriticalError(ctx_, QStringLiteral("Loading Program"), Errors::from(e));
        exitCode_ = 1;
        return StartResult::Failed;
    }
    return StartResult::Running;
}

void Controller::startOperations()
{
    const OperationsSettings ops = ReadOperationsSettings(session_.home());
    try {
        listener_.setTransport(TransportOptions::fromSettings(ops, session_.home()));
        // An empty MetricsPort or "0" leaves the health server off, so healthPort() reports 0.
        if (!ops.MetricsPort.isEmpty() && ops.MetricsPort != QLatin1String("0")) {
            auto health =
                std::make_unique<HealthServer>(metrics_, [this] { return healthProblem(); });
            health->start(ops.MetricsPort);
            // Stored only after start returned, so a start that throws leaves health_ empty.
            health_ = std::move(health);
        }
    } catch (const OvError& e) {
        // Said plainly where the operator looks (the window, or standard
        // output under a service manager), then reported as a failed start.
        const QString text = QStringLiteral("Start-up error in ") + iniPath(session_.home()) +
                             QStringLiteral(", ") + e.description();
        session_.showMessage(text, {}, MessageIcon::Critical);
        // Rethrown with the full text so that start() reports it and returns Failed.
        throw OvError(e.number(), text);
    }
}

QString Controller::healthProblem()
{
    // Checks run in order, and the first problem found is returned; an empty string means healthy.
    if (listener_.state() == Listener::Closed)
        return QStringLiteral("not listening");
    const Settings& s = session_.settings;
    // Empty database names are skipped. Each configured database gets a real open on every health
    // check, using a fresh Connection.
    for (const QString& database : {s.Database1, s.Database2}) {
        if (database.isEmpty())
            continue;
        try {
            vdb settings = databaseVdb(session_, database);
            Connection probe;
            if (!settings.Connected(probe))
                return QStringLiteral("database %1 does not open: %2")
                    .arg(database, settings.lastError());
        } catch (const OvError& e) {
            return QStringLiteral("database %1 does not open: %2").arg(database, e.description());
        }
    }
    return {};
}

bool Controller::queryClose(CloseRequest how)
{
    // While a message is being processed and listening is allowed, the close is deferred:
    // ExitPending is set and the close is refused for now.
    if (flags_.ImportBusy && flags_.ListenAllowed) {
        flags_.ExitPending = true;
        return false;
    }
    // Checked after the busy test, so the close box never ends the program whether or not a
    // message is being processed.
    if (how == CloseRequest::CloseBox)
        return false;
    writeLog(CrLf + QStringLiteral("HL7 End at: ") + logStamp(session_.clock().now()) + CrLf);
    return true;
}

void Controller::unload()
{
    // Makes a second call a no-op, so the listener and the health server are shut down only once.
    if (unloaded_)
        return;
    unloaded_ = true;
    listener_.shutdown();
    health_.reset();
}

void Controller::Exit()
{
    emit unloadRequested();
}

void Controller::EndProgram()
{
    // Cleared before asking the view to close, so queryClose no longer defers the end for a
    // message in progress.
    flags_.ListenAllowed = false;
    emit unloadRequested();
}

void Controller::terminate()
{
    exitCode_ = 1;
    emit unloadRequested();
}

void Controller::ClearCriticalMessage()
{
    session_.setStatus(2, QString());
}

void Controller::Configuration()
{
    // Refused while a message is being processed, leaving a wait notice in the status and
    // listening untouched.
    if (flags_.ImportBusy) {
        session_.setStatus(1, QStringLiteral("Accessing data, please wait."));
        return;
    }
    // Cleared before the question, and set back below if the user declines or the dialog closes
    // normally.
    flags_.ListenAllowed = false;
    if (listener_.state() == Listener::Connected &&
        !session_.ask(QStringLiteral("This will stop the connection. Do you wish to continue?"),
                      QStringLiteral("Warning"))) {
        flags_.ListenAllowed = true;
        // On a refusal, listening is allowed again and the listener picks up what it held back
        // while waiting.
        listener_.resumePending();
        return;
    }
    writeLog(QStringLiteral("Closing from mnuConfiguration_Click ") +
             logStamp(session_.clock().now()) + CrLf);
    listener_.closeSocket();
    session_.setStatus(1, QStringLiteral("Stopped Listening."));
    listener_.CloseWinSock();
    if (!flags_.ListenAllowed)
        return; // the socket would not close: the program is ending
    if (showConfiguration)
        showConfiguration();
    flags_.ListenAllowed = true;
    // Listening is restarted only after the dialog, so it uses whatever settings the dialog left.
    listener_.ActivateWinSock();
}

} // namespace ovhl7
