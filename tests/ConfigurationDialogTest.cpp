/*
 * Tests the configuration dialog frmSQLServer against a program folder that holds a fixed INI,
 * three empty SQLite database files and a fake list of three installed printers. Each fixture test
 * opens a dialog through open(), which swaps the dialog's showMessage for a lambda that collects
 * each text in messages, so message boxes are checked as strings and never shown. Tests drive the
 * widgets directly, then read the INI back with ReadINI or compare its raw text. Saving works only
 * after a successful Test Connection, and editing the port clears that test again. A PostgreSQL
 * test and a start-up test build their own folders without the fixture.
 */
#include "app/frmMain.h"
#include "common/SettingsFile.h"
#include "config_dialog/frmPrinters.h"
#include "config_dialog/frmSQLServer.h"
#include "refdb/ReferenceSchema.h"
#include "support/EventPump.h"
#include "support/FakePrinters.h"
#include "support/HostFolder.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::FakePrinters;
using ovhl7::test::ProgramFolder;

namespace {

// CRLF-separated INI with port 2020 and two printer rows (OVHL7-PDF with 2 copies, Office with 1).
// Provider=SQLite has no widget in the dialog, and the save test checks that it survives the
// rewrite.
const QString Ini = "[HL7]\r\nSQLServer=\r\nDatabase1=ORVANE\r\nDatabase2=TRAINING\r\nPort=2020\r\n"
                    "Quote=Y\r\nTest=Y\r\nSplitLog=N\r\nPrinterCount=2\r\nPrinters1=OVHL7-PDF\r\n"
                    "Copies1=2\r\nPrinters2=Office\r\nCopies2=1\r\nProvider=SQLite\r\n";

// Item texts in index order, empty entries included, so a whole list compares in one expectation;
// for example, the second database box yields "", "ARCHIVE", and so on.
QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// A port nobody listens on.
quint16 freePort()
{
    // Port 0 makes the system pick an unused port. The server closes when s leaves scope, so the
    // dialog's availability check can bind the returned port.
    QTcpServer s;
    s.listen(QHostAddress::Any, 0);
    return s.serverPort();
}

class ConfigurationDialogTest : public ::testing::Test
{
  protected:
    // Stops the application from quitting when the dialog closes itself, which the countdown test
    // waits for. Settings are read into the session before any dialog exists, and the three empty
    // files give the dialog database names to list.
    ConfigurationDialogTest()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        folder.writeIni(Ini);
        folder.session.settings = ReadINI(folder.home());
        for (const char* name : {"ORVANE.sqlite", "TRAINING.sqlite", "ARCHIVE.sqlite"}) {
            QFile f(folder.path(name));
            f.open(QIODevice::WriteOnly);
        }
    }

    // Each call makes a separate dialog that shares messages and printers, so one test can open
    // several dialogs.
    std::unique_ptr<frmSQLServer> open()
    {
        auto d = std::make_unique<frmSQLServer>(folder.session, &printers);
        d->showMessage = [this](const QString& text, const QString&, QMessageBox::Icon) {
            messages << text;
        };
        d->show();
        return d;
    }

    // Raw file text, so a before/after comparison catches any rewrite, even one with equal values.
    QString ini() const { return folder.read("OVHL7.INI"); }

    ProgramFolder folder;
    // Label is not in the INI, so only the picker can bring it into the list.
    FakePrinters printers{{"OVHL7-PDF", "Office", "Label"}};
    QStringList messages;
};

TEST_F(ConfigurationDialogTest, OpensWithTheSettingsCaptionsAndToolTips)
{
    auto d = open();
    EXPECT_EQ(d->windowTitle(), "Configuration");
    EXPECT_EQ(d->cmbSQLServer->toolTip(), "Choose a SQL Server to connect");
    EXPECT_EQ(d->cmbDatabase[0]->toolTip(), "Choose a Orvane database.");
    EXPECT_EQ(d->cmbDatabase[0]->currentText(), "ORVANE");
    EXPECT_EQ(d->cmbDatabase[1]->currentText(), "TRAINING");
    EXPECT_EQ(d->txtPort->text(), "2020");
    EXPECT_EQ(d->txtPort->toolTip(), "Socket Port should be numeric");
    EXPECT_TRUE(d->optYes->isChecked());
    EXPECT_TRUE(d->optLogSplitNo->isChecked());
    EXPECT_TRUE(d->chkTest->isChecked());
    EXPECT_EQ(d->cmdAdd->text(), "&Add ");
    EXPECT_EQ(d->cmdRemove->text(), "&Remove");
    EXPECT_EQ(d->cmdTest->text(), "&Test Connection");
    EXPECT_EQ(d->cmdTest->toolTip(), "To connect SQL server and Orvane database");
    EXPECT_EQ(d->cmdSave->text(), "&Save");
    EXPECT_EQ(d->cmdSave->toolTip(), "To save the configuration");
    EXPECT_EQ(d->cmdExit->text(), "&Continue");
    EXPECT_EQ(d->cmdExit->toolTip(), "Close current form");
    EXPECT_FALSE(d->cmdSave->isEnabled());
    EXPECT_FALSE(d->Tested());
    ASSERT_EQ(d->ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(d->ListView1->headerItem()->text(0), "Printers");
    EXPECT_EQ(d->ListView1->headerItem()->text(1), "Copies");
    EXPECT_EQ(d->ListView1->topLevelItem(0)->text(0), "OVHL7-PDF");
    EXPECT_EQ(d->ListView1->topLevelItem(0)->text(1), "2");
    // The countdown is armed on open with a 10000 ms interval.
    EXPECT_EQ(d->Timer1.interval(), 10000);
    EXPECT_TRUE(d->countdownRunning());
    // The embedded database's files in the program folder, by name.
    EXPECT_EQ(items(d->cmbDatabase[0]), QStringList({"ARCHIVE", "ORVANE", "TRAINING"}));
    // Only the second database box starts with an empty entry, which stands for no second
    // database.
    EXPECT_EQ(items(d->cmbDatabase[1]), QStringList({"", "ARCHIVE", "ORVANE", "TRAINING"}));
}

TEST_F(ConfigurationDialogTest, ClosesItselfAfterTenSecondsUntouchedWithoutWritingTheIni)
{
    const QString before = ini();
    auto d = open();
    QElapsedTimer clock;
    clock.start();
    // Pumps events for up to 12 s, and the check of at least 9500 ms leaves a margin around the 10
    // s countdown.
    ASSERT_TRUE(ovhl7::test::pumpUntil([&] { return !d->isVisible(); }, 12000));
    EXPECT_GE(clock.elapsed(), 9500);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(ini(), before);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConfigurationDialogTest, AnySignOfTheUserStopsTheCountdown)
{
    auto d = open();
    // Each of the three dialogs checks a single kind of activity on its own: a key, a radio click
    // and a mouse move with no button.
    QTest::keyClick(d->txtPort, Qt::Key_5);
    EXPECT_FALSE(d->countdownRunning());
    auto e = open();
    e->optNo->click();
    EXPECT_FALSE(e->countdownRunning());
    auto f = open();
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(f->ListView1, &move);
    EXPECT_FALSE(f->countdownRunning());
}

TEST_F(ConfigurationDialogTest, PortTakesDigitsOnly)
{
    auto d = open();
    d->txtPort->setFocus();
    d->txtPort->end(false);
    // Of "1a-", only the digit is kept, so 2020 becomes 20201.
    QTest::keyClicks(d->txtPort, "1a-");
    EXPECT_EQ(d->txtPort->text(), "20201");
    QTest::keyClick(d->txtPort, Qt::Key_Backspace);
    EXPECT_EQ(d->txtPort->text(), "2020");
}

TEST_F(ConfigurationDialogTest, SaveIsRefusedBeforeATestAndForAPortOf2000OrLess)
{
    const QString before = ini();
    auto d = open();
    d->txtPort->setText("2000");
    // Enabling the button by hand shows that the save handler checks the test state itself.
    d->cmdSave->setEnabled(true); // the refusal does not depend on the button
    d->cmdSave->click();
    EXPECT_EQ(messages, QStringList{"Must Test Connection before saving."});
    messages.clear();
    d->cmdTest->click();
    // On failure, prints the collected messages to explain why the test did not pass.
    ASSERT_TRUE(d->Tested()) << messages.join('|').toStdString();
    d->cmdSave->click();
    // Port 2000 passes the test but fails the save rule, which needs a port above 2000, so the INI
    // stays as it was.
    EXPECT_EQ(messages.last(), "Local Port must be numeric and greater than 2000");
    EXPECT_EQ(ini(), before);
    // A change of the port wants a new test.
    d->txtPort->setText("2001");
    EXPECT_FALSE(d->Tested());
    EXPECT_FALSE(d->cmdSave->isEnabled());
}

TEST_F(ConfigurationDialogTest, TestReportsThePortAndSaveWritesTheSettings)
{
    auto d = open();
    // A port found free, so Test reports it as available and enables Save.
    const QString port = QString::number(freePort());
    d->txtPort->setText(port);
    d->optNo->click();
    d->optLogSplitYes->click();
    d->cmdTest->click();
    ASSERT_EQ(messages, QStringList{"Connecting SQL Server: Succeed\r\nSocket Port: " + port +
                                    " is available"});
    ASSERT_TRUE(d->cmdSave->isEnabled());
    d->cmdSave->click();
    EXPECT_FALSE(d->cmdSave->isEnabled());
    EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
    const Settings saved = ReadINI(folder.home());
    EXPECT_EQ(saved.Port, port);
    EXPECT_EQ(saved.Quote, "N");
    EXPECT_EQ(saved.SplitLog, "Y");
    EXPECT_EQ(saved.Test, "Y");
    EXPECT_EQ(saved.Database2, "TRAINING");
    // Saving also updates the session's in-memory settings, not only the file.
    EXPECT_EQ(folder.session.settings.Port, port);
    EXPECT_TRUE(ini().contains("Provider=SQLite")) << "keys of our own are kept";
}

TEST_F(ConfigurationDialogTest, PortInUseIsNotAvailableAndKeepsSaveDisabled)
{
    // Keeps a port bound for the whole test, so the dialog must report it as not available.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
    const QString port = QString::number(other.serverPort());
    auto d = open();
    d->txtPort->setText(port);
    d->cmdTest->click();
    EXPECT_EQ(messages, QStringList{"Connecting SQL Server: Succeed\r\nSocket Port: " + port +
                                    " is not available"});
    EXPECT_FALSE(d->cmdSave->isEnabled());
    EXPECT_FALSE(d->Tested());
}

TEST_F(ConfigurationDialogTest, TestWithoutAFirstDatabaseAsksForOne)
{
    auto d = open();
    d->cmbDatabase[0]->setCurrentText("");
    d->cmdTest->click();
    EXPECT_EQ(messages, QStringList{"Please choose a database at Orvanes DataBase 1."});
    EXPECT_FALSE(d->Tested());
}

TEST_F(ConfigurationDialogTest, SameDatabaseTwiceEmptiesTheSecondAndClearsTest)
{
    auto d = open();
    // setCurrentIndex alone does not emit activated, so the test emits it to run the dialog's
    // handler as a user choice would.
    d->cmbDatabase[1]->setCurrentIndex(items(d->cmbDatabase[1]).indexOf("ORVANE"));
    emit d->cmbDatabase[1]->activated(d->cmbDatabase[1]->currentIndex());
    EXPECT_EQ(d->cmbDatabase[1]->currentText(), "");
    EXPECT_FALSE(d->chkTest->isChecked());
    d->chkTest->setChecked(true);
    // With no second database, the test checkbox refuses to stay checked.
    EXPECT_FALSE(d->chkTest->isChecked()) << "no test database to use";
}

TEST_F(ConfigurationDialogTest, PrintersAreAddedThroughThePickerRemovedAndSaved)
{
    auto d = open();
    struct Pick
    {
        QString printer;
        // An empty copy count makes the picker's result count as cancelled.
        QString copies; // empty: counts as cancelled
    };
    QList<Pick> picks = {{"Label", "3"}, {"Office", ""}};
    QStringList offered;
    // The hook replaces showing the picker. It checks the picker's title and its 20 copy counts (1
    // to 20), then fills in the next planned pick and presses OK.
    d->runPrinterPicker = [&](frmPrinters& picker) {
        EXPECT_EQ(picker.windowTitle(), "Select printer and number of copies");
        offered = items(picker.cboPrinter);
        EXPECT_EQ(items(picker.cboCopy).size(), 20);
        EXPECT_EQ(picker.cboCopy->itemText(19), "20");
        const Pick p = picks.takeFirst();
        picker.cboPrinter->setCurrentText(p.printer);
        picker.cboCopy->setCurrentText(p.copies);
        picker.OKButton->click();
    };
    d->cmdAdd->click();
    d->cmdAdd->click();
    // All installed printers are offered in FakePrinters order, including those already in the
    // list.
    EXPECT_EQ(offered, QStringList({"OVHL7-PDF", "Office", "Label"}));
    ASSERT_EQ(d->ListView1->topLevelItemCount(), 3) << "the cancelled row is removed";
    d->ListView1->topLevelItem(0)->setSelected(true); // OVHL7-PDF goes
    d->cmdRemove->click();
    d->txtPort->setText(QString::number(freePort()));
    d->cmdTest->click();
    d->cmdSave->click();
    const Settings saved = ReadINI(folder.home());
    // With OVHL7-PDF removed, the saved order is the remaining INI row, Office with 1 copy, then
    // the added Label with 3.
    ASSERT_EQ(saved.printers.size(), 2);
    EXPECT_EQ(saved.printers[0].deviceName, "Office");
    EXPECT_EQ(saved.printers[0].copies, "1");
    EXPECT_EQ(saved.printers[1].deviceName, "Label");
    EXPECT_EQ(saved.printers[1].copies, "3");
}

TEST_F(ConfigurationDialogTest, PrinterPickerCancelLeavesTheRow)
{
    QTreeWidget list;
    auto* row = new QTreeWidgetItem(&list);
    // The picker on its own: GetNewItem binds the row, and Cancel marks it cancelled, unbinds the
    // row and leaves the row's text empty.
    frmPrinters picker({"OVHL7-PDF"});
    picker.GetNewItem(row);
    EXPECT_EQ(picker.TheListItem(), row);
    picker.CancelButton->click();
    EXPECT_TRUE(picker.Canceled());
    EXPECT_EQ(picker.TheListItem(), nullptr);
    EXPECT_EQ(row->text(0), "");
}

TEST(ConfigurationDialogPostgresTest, ListsTheDatabasesOfTheServer)
{
    ovhl7::test::TestDatabase db(Backend::PostgreSQL, {});
    OVHL7_REQUIRE_DATABASE(db);
    ProgramFolder folder;
    const QString server =
        qEnvironmentVariable("OVHL7_TEST_PGHOST") + ":" + qEnvironmentVariable("OVHL7_TEST_PGPORT");
    folder.writeIni("[HL7]\r\nProvider=PostgreSQL\r\nSQLServer=" + server +
                    "\r\nDatabase1=" + db.name() + "\r\n");
    folder.session.settings = ReadINI(folder.home());
    frmSQLServer d(folder.session, nullptr);
    QStringList messages;
    d.showMessage = [&](const QString& text, const QString&, QMessageBox::Icon) {
        messages << text;
    };
    // The database list stays empty until a server is activated.
    EXPECT_EQ(items(d.cmbDatabase[0]), QStringList()) << "listed once a server is chosen";
    ASSERT_EQ(items(d.cmbSQLServer), QStringList{server});
    // Activating the only server fills the first database box from the server's catalogue.
    emit d.cmbSQLServer->activated(0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(items(d.cmbDatabase[0]).contains(db.name()));
    EXPECT_EQ(d.cmbDatabase[0]->currentText(), db.name());
    // Template databases are not offered.
    EXPECT_FALSE(items(d.cmbDatabase[0]).contains("template0"));
    d.txtPort->setText(QString::number(freePort()));
    d.cmdTest->click();
    EXPECT_TRUE(messages.last().startsWith("Connecting SQL Server: Succeed"))
        << messages.last().toStdString();
    d.cmbDatabase[0]->setCurrentText("no_such_database_here");
    d.cmdTest->click();
    // A database that does not exist gives the failure text with nothing after the line break.
    EXPECT_EQ(messages.last(), "Connecting SQL Server: Failed\r\n");
}

// The hook runs while the dialog is shown during start(), and it records the title and status
// panel 1 at that moment.
TEST(ConfigurationAtStartUpTest, StartUpShowsTheDialogBeforeListening)
{
    ovhl7::test::HostFolder folder;
    frmMain window(*folder.controller);
    QString shown;
    QString status;
    window.attachConfigurationDialog([&](frmSQLServer& d) {
        shown = d.windowTitle();
        status = window.panelText(1);
    });
    ASSERT_EQ(folder.controller->start(), Controller::StartResult::Running);
    EXPECT_EQ(shown, "Configuration");
    // Listening has not begun while the dialog is open, and the status shows "Listening..." only
    // after start() returns.
    EXPECT_NE(status, "Listening...");
    EXPECT_EQ(window.panelText(1), "Listening...");
    EXPECT_TRUE(QFile::exists(QDir(folder.dir.path()).filePath("HL7Report.rpt")))
        << "the default voucher report is written on first start";
}

} // namespace
