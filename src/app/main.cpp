#include "app/ServiceMode.h"
#include "app/ServiceSignals.h"
#include "app/frmMain.h"
#include "common/DatabaseSetup.h"
#include "common/SettingsFile.h"
#include "common/SyslogEventLog.h"
#include "db/ConnectionPool.h"
#include "db/OvError.h"
#include "host/Controller.h"
#include "host/ImportDriver.h"
#include "parse/MessageHeader.h"
#include "printing/QtPrinterSystem.h"
#include "refdb/ReferenceSchema.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>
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
void connectDatabase(Controller& controller, ConnectionPool& pool)
{
    controller.listener().setTestConnections(
        [](MessageContext& ctx) { return TestConnections(ctx); });
    controller.listener().setImport(
        [&pool](MessageContext& ctx, const MessageHeader& header, const QString& text) {
            return DoImport(ctx, header, text, pool);
        });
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
    connectDatabase(controller, pool);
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
