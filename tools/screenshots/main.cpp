// Renders the main window (with a few log lines in their colours) and the
// configuration dialog on the offscreen platform and saves them as PNG files,
// for the documentation: ovhl7_screenshots OUTPUT_FOLDER.

#include "app/frmMain.h"
#include "common/Clock.h"
#include "common/EventLog.h"
#include "common/SettingsFile.h"
#include "config_dialog/frmSQLServer.h"
#include "host/Controller.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>

using namespace ovhl7;

namespace {

// An event log that drops every error, so rendering writes to no real log.
class NoEventLog final : public EventLog
{
  public:
    void writeError(int, const QString&) override {}
};

} // namespace

int main(int argc, char** argv)
{
    // The platform is set before QApplication is constructed, because the platform plugin is
    // chosen at construction. An explicit QT_QPA_PLATFORM is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: ovhl7_screenshots OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());

    // A throwaway home folder holds the INI and an empty database file; it is removed when home
    // goes out of scope at exit.
    QTemporaryDir home;
    QFile ini(QDir(home.path()).filePath(QStringLiteral("OVHL7.INI")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[HL7]\r\nProvider=SQLite\r\nDatabase1=ORVANE\r\nPort=2020\r\nQuote=Y\r\n"
              "PrinterCount=1\r\nPrinters1=OVHL7-PDF\r\nCopies1=2\r\n");
    ini.close();
    // The database file is only created empty; the temporary QFile closes it at the end of the
    // statement.
    QFile(QDir(home.path()).filePath(QStringLiteral("ORVANE.sqlite"))).open(QIODevice::WriteOnly);

    // A fixed clock gives the same rendered time on every run.
    ManualClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 30, 5)));
    NoEventLog eventLog;
    Controller controller(home.path(), clock, eventLog);
    // Settings are read from the INI written just above, so the controller sees the port, database
    // and printer entries.
    controller.session().settings = ReadINI(home.path());
    frmMain window(controller);
    window.resize(900, 420);
    controller.session().setCaption(
        QStringLiteral("Orvane2HL7:   Port: 2020   SQLServer:    DataBase: ORVANE"));
    controller.session().setStatus(1, QStringLiteral("Listening..."));
    window.AppendLog(QStringLiteral("2026/12/12 09:31:02 Data Arrival\r\nMSH|^~\\&|REG|GENHOSP|"
                                    "OVHL7|ORVANE|20261212093100||ADT^A28|CTRL1|P|2.3\r\n"),
                     LogColour::Black);
    window.AppendLog(QStringLiteral("\r\nProcessed: A28   on DataBase(ORVANE)\r\n"),
                     LogColour::Blue);
    window.AppendLog(QStringLiteral("Warning: Printer Office not found.\r\n"), LogColour::Red);
    window.AppendLog(QStringLiteral("\r\nNot Processed: A01   on DataBase(ORVANE)\r\n"),
                     LogColour::Magenta);
    window.show();
    // processEvents lets the window lay itself out and paint before grab() copies it.
    QApplication::processEvents();
    const bool mainSaved = window.grab().save(out.filePath(QStringLiteral("main-window.png")));

    // The dialog works on the same session and is parented to the main window.
    frmSQLServer dialog(controller.session(), nullptr, &window);
    dialog.show();
    QApplication::processEvents();
    const bool dialogSaved =
        dialog.grab().save(out.filePath(QStringLiteral("configuration-dialog.png")));
    // Exits with 1 if either PNG failed to save.
    return mainSaved && dialogSaved ? 0 : 1;
}
