/*
 * Checks the two ways a critical error is reported. ReportCriticalError builds the "Critical
 * Error: <where> -- <description>" text in the context, appends a report to the daily activity log
 * and an entry to the error log, sets panel 2 to "Critical Error..." and writes one event-log
 * entry. composeCriticalReport is checked for the active window, the version and its CR-only line
 * breaks. A last case shows that when WriteToLog itself fails, the failure still reaches the
 * status and the event log even though no log entry can be written.
 */
#include "common/CriticalError.h"

#include "common/LogFiles.h"
#include "support/ProgramFolder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::ProgramFolder;

TEST(CriticalErrorTest, ReportGoesToBothFilesStatusAndEventLog)
{
    ProgramFolder folder;
    // The receive buffer is what the error log copies beneath its time line, so a known value can
    // be looked for there.
    folder.session.receiveBuffer = QStringLiteral("MSH|^~\\&|REG");
    QSignalSpy status(&folder.session, &Session::statusChanged);

    ReportCriticalError(folder.ctx, QStringLiteral("CheckValid"),
                        OvError(-2147217900, QStringLiteral("Could not find stored procedure.")));

    EXPECT_EQ(folder.ctx.CriticalText,
              "Critical Error: CheckValid -- Could not find stored procedure.");
    // The activity log takes its daily name from the folder's fixed clock; the report starts with
    // the function name on its own CRLF line, and its body uses bare CR breaks.
    const QString activity = folder.read("LogData/OVHL7_20261212.LOG");
    EXPECT_TRUE(activity.startsWith("CheckValid\r\nEXE : ")) << activity.toStdString();
    EXPECT_TRUE(activity.contains("\rForm : N/A\rFunction : CheckValid\rError # : -2147217900\r"
                                  "Description : Critical Error: CheckValid -- Could not find "
                                  "stored procedure.\r\r"));
    const QString errors = folder.read("LogData/Error20261212.LOG");
    EXPECT_TRUE(errors.startsWith("Time:2026/12/12 09:30:05\r\nMSH|^~\\&|REG\r\nCheckValid\r\n"));

    // Exactly one status change is made, on panel 2.
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toInt(), 2);
    EXPECT_EQ(status.at(0).at(1).toString(), "Critical Error...");
    ASSERT_EQ(folder.eventLog.entries.size(), 1u);
    EXPECT_EQ(folder.eventLog.entries[0].first, 109);
    // The event-log entry carries the same text that was stored as CriticalText.
    EXPECT_EQ(folder.eventLog.entries[0].second, folder.ctx.CriticalText);
}

TEST(CriticalErrorTest, ReportNamesTheActiveWindow)
{
    ProgramFolder folder;
    // The active-window hook supplies the Form field; without it the report shows "N/A", as the
    // first test shows.
    folder.session.activeWindow = [] { return QStringLiteral("frmMain"); };
    folder.ctx.CriticalText = QStringLiteral("Critical Error: X -- y");
    const QString report = composeCriticalReport(folder.ctx, QStringLiteral("X"), OvError(5, "y"));
    EXPECT_TRUE(report.contains("\rForm : frmMain\r"));
    EXPECT_TRUE(report.contains(QStringLiteral("\rVersion : %1.%2.%3\r")
                                    .arg(OVHL7_VERSION_MAJOR)
                                    .arg(OVHL7_VERSION_MINOR)
                                    .arg(OVHL7_VERSION_PATCH)));
    EXPECT_FALSE(report.contains("\r\n")) << "lines are separated by CR alone";
}

// A log folder that cannot be written: the entry is lost, but the message
// still fails visibly.
TEST(CriticalErrorTest, FailureInsideWriteToLogStillSetsStatusAndEventLog)
{
    ProgramFolder folder;
    // The LogData folder is replaced by a plain file of the same name, so nothing can be created
    // or written beneath it.
    QDir(folder.home()).rmdir(QStringLiteral("LogData"));
    QFile blocker(folder.path("LogData"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy status(&folder.session, &Session::statusChanged);

    // WriteToLog reports its own failure under the name "WriteToLog" instead of throwing it to the
    // caller.
    WriteToLog(folder.ctx, QStringLiteral("lost"), 0, {});

    EXPECT_TRUE(folder.ctx.CriticalText.startsWith("Critical Error: WriteToLog -- "));
    EXPECT_EQ(status.count(), 1);
    ASSERT_EQ(folder.eventLog.entries.size(), 1u);
    EXPECT_EQ(folder.eventLog.entries[0].second, folder.ctx.CriticalText);
}
