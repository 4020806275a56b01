#include "app/ServiceMode.h"
#include "app/ServiceSignals.h"
#include "app/frmMain.h"
#include "common/Clock.h"
#include "common/DatabaseSetup.h"
#include "common/LocalTimeZone.h"
#include "common/LogFiles.h"
#include "common/SettingsFile.h"
#include "common/SyslogEventLog.h"
#include "db/ConnectionPool.h"
#include "db/OvError.h"
#include "host/Controller.h"
#include "host/HangGuard.h"
#include "host/ImportDriver.h"
#include "parse/MessageHeader.h"
#include "printing/QtPrinterSystem.h"
#include "refdb/ReferenceSchema.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace ovhl7;

namespace {

bool hasArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

// A window needs a display; without one the interface runs headless.
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The database side of the host: the start-up database test and the import
// step that runs every message through the abstracting database, on
// connections kept from one message to the next.
// A message that waits for its database longer than DatabaseTimeout ends
// the program as a lost database does, unacknowledged, so that the sender
// sends it again after the restart.
void connectDatabase(Controller& controller, ConnectionPool& pool, HangGuard& guard)
{
    controller.listener().setTestConnections(
        [](MessageContext& ctx) { return TestConnections(ctx); });
    controller.listener().setImport(
        [&pool, &guard](MessageContext& ctx, const MessageHeader& header, const QString& text) {
            const std::chrono::seconds limit(ctx.session.settings.DatabaseTimeout.toInt());
            return guard.watch(limit, [&] { return DoImport(ctx, header, text, pool); });
        });
}

// Runs on the guard's thread while the message's thread is stuck in a
// database call: writes straight to the files, then ends the process.
void endHungMessage(const Session& session)
{
    const QDateTime now = session.clock().now();
    const QString reason =
        QStringLiteral("The database did not answer within %1 seconds (DatabaseTimeout).")
            .arg(session.settings.DatabaseTimeout);
    const QString stamp = logStamp(now);
    const QString day = now.toString(QStringLiteral("yyyyMMdd"));
    auto append = [](const QString& path, const QString& text) {
        QFile f(path);
        if (f.open(QIODevice::Append))
            f.write(text.toUtf8());
    };
    append(errorLogPath(session.home(), day),
           QStringLiteral("Time:") + stamp + QStringLiteral("\r\n") + reason +
               QStringLiteral("\r\nNot Processed.\r\nHL7 will terminate.\r\n"));
    append(activityLogPath(session.home(), day, QString()),
           reason + QStringLiteral("\r\nNot Processed.\r\nHL7 will terminate.\r\n"));
    std::fprintf(stderr, "%s HL7 will terminate.\n", qPrintable(reason));
    std::fflush(stderr);
    std::_Exit(1);
}

// ovhl7 --init-db: creates the reference schema and demo site data in the
// configured databases, then ends.
int initDatabasesCommand(const QString& home)
{
    QTextStream out(stdout), err(stderr);
    try {
        const Settings settings = ReadINI(home);
        for (const QString& line : initDatabases(home, settings, referenceSchema()))
            out << line << Qt::endl;
        return 0;
    } catch (const OvError& e) {
        err << "ovhl7: " << e.description() << Qt::endl;
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    ovhl7::pinLocalTimeZone();
    // The kind of application must be chosen before it exists.
    const bool service = hasArgument(argc, argv, "--service");
    const bool windowed = !service && displayAvailable() && !hasArgument(argc, argv, "--help") &&
                          !hasArgument(argc, argv, "--init-db") &&
                          !hasArgument(argc, argv, "--version");
    std::unique_ptr<QCoreApplication> app;
    if (windowed) {
        app = std::make_unique<QApplication>(argc, argv);
    } else if (service) {
        // Vouchers are laid out with fonts, which need a GUI application
        // even without a screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("ovhl7"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OVHL7_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Inbound HL7 v2 interface for the Orvane abstracting database."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption homeOption(
        QStringLiteral("home"),
        QStringLiteral("Program folder holding OVHL7.INI and LogData (default: the folder of "
                       "the executable)."),
        QStringLiteral("DIR"));
    const QCommandLineOption serviceOption(
        QStringLiteral("service"),
        QStringLiteral("Run without a window; screen log lines go to standard output."));
    parser.addOption(homeOption);
    parser.addOption(serviceOption);
    const QCommandLineOption initDbOption(
        QStringLiteral("init-db"),
        QStringLiteral("Create the reference schema and demo site data in Database1 (and "
                       "Database2) of OVHL7.INI, then end. SQLite files are created in the "
                       "program folder; PostgreSQL databases must exist and be empty."));
    parser.addOption(initDbOption);
    parser.process(*app);

    const QString home = parser.isSet(homeOption) ? QDir(parser.value(homeOption)).absolutePath()
                                                  : QCoreApplication::applicationDirPath();

    if (parser.isSet(initDbOption))
        return initDatabasesCommand(home);

    SystemClock clock;
    SyslogEventLog eventLog;
    Controller controller(home, clock, eventLog);
    controller.session().databaseSchema = referenceSchema();
    QtPrinterSystem printers;
    controller.session().printers = &printers;
    ConnectionPool pool; // closed before the controller goes
    HangGuard guard([&controller] { endHungMessage(controller.session()); });
    connectDatabase(controller, pool, guard);
    ServiceSignals termination;

    std::unique_ptr<frmMain> window;
    std::unique_ptr<ServiceMode> headless;
    if (windowed) {
        window = std::make_unique<frmMain>(controller);
        window->attachConfigurationDialog(); // never in service mode
        QObject::connect(&termination, &ServiceSignals::terminationRequested, &controller,
                         &Controller::Exit);
    } else {
        headless = std::make_unique<ServiceMode>(controller);
        QObject::connect(&termination, &ServiceSignals::terminationRequested, headless.get(),
                         &ServiceMode::requestEnd);
    }

    switch (controller.start()) {
    case Controller::StartResult::SecondInstance:
        return 0;
    case Controller::StartResult::Failed:
        // The program ends through the ordinary closing rules.
        if (controller.queryClose(Controller::CloseRequest::Code))
            controller.unload();
        return controller.exitCode();
    case Controller::StartResult::Running:
        break;
    }
    if (window)
        window->show();
    if (headless)
        headless->started();
    const int rc = app->exec();
    return rc != 0 ? rc : controller.exitCode();
}
