#include "common/LogFiles.h"

#include "support/CaseNames.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;
using ovhl7::test::ProgramFolder;

struct SplitCase
{
    const char* name;
    const char* splitLog;
    const char* careType;
    const char* file;
};

class LogFilesSplitTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(LogFilesSplitTest, ChoosesTheDailyFile)
{
    const SplitCase& c = GetParam();
    ProgramFolder folder;
    folder.session.settings.SplitLog = QString::fromLatin1(c.splitLog);
    WriteToLog(folder.ctx, QStringLiteral("line"), 0, QString::fromLatin1(c.careType));
    EXPECT_EQ(folder.read(QString::fromLatin1(c.file)), "line\r\n");
    // Nothing went to the error file.
    EXPECT_FALSE(QFile::exists(folder.path("LogData/Error20261212.LOG")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFilesSplitTest,
    ::testing::Values(SplitCase{"SplitByCareType", "Y", "A", "LogData/OVHL7_20261212_A.LOG"},
                      SplitCase{"SplitWithoutCareType", "Y", "", "LogData/OVHL7_20261212.LOG"},
                      SplitCase{"NotSplit", "N", "A", "LogData/OVHL7_20261212.LOG"},
                      // Only an exact "Y" splits.
                      SplitCase{"LowerCaseY", "y", "A", "LogData/OVHL7_20261212.LOG"}),
    CaseName());

TEST(LogFilesTest, AppendsAndErrorFlagAlsoWritesErrorFile)
{
    ProgramFolder folder;
    folder.session.receiveBuffer = QStringLiteral("MSH|^~\\&|A");
    WriteToLog(folder.ctx, QStringLiteral("first"), 0, {});
    WriteToLog(folder.ctx, QStringLiteral("second"), 1, QStringLiteral("A"));
    EXPECT_EQ(folder.read("LogData/OVHL7_20261212.LOG"), "first\r\nsecond\r\n");
    EXPECT_EQ(folder.read("LogData/Error20261212.LOG"),
              "Time:2026/12/12 09:30:05\r\nMSH|^~\\&|A\r\nsecond\r\n");
}

TEST(LogFilesTest, LineAfterMidnightGoesToTheNewDaysFile)
{
    ProgramFolder folder;
    folder.clock.set(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
    WriteToLog(folder.ctx, QStringLiteral("old year"), 0, {});
    folder.clock.advanceSeconds(2);
    WriteToLog(folder.ctx, QStringLiteral("new year"), 0, {});
    EXPECT_EQ(folder.read("LogData/OVHL7_20261231.LOG"), "old year\r\n");
    EXPECT_EQ(folder.read("LogData/OVHL7_20270101.LOG"), "new year\r\n");
}

TEST(LogFilesTest, TextIsWrittenAsUtf8)
{
    ProgramFolder folder;
    WriteToLog(folder.ctx, QStringLiteral("Bélanger"), 0, {});
    EXPECT_EQ(folder.read("LogData/OVHL7_20261212.LOG"), QStringLiteral("Bélanger\r\n"));
}

// A critical error per message of a flood must not copy every large message
// whole into the error file: it keeps the first 64 KB and says how much there
// was; the activity file is not cut.
TEST(LogFilesTest, ErrorFileKeepsTheFirst64KOfTheData)
{
    ProgramFolder folder;
    const QString data = QStringLiteral("MSH|") + QString(200000, u'x');
    folder.session.receiveBuffer = data;
    WriteToLog(folder.ctx, QStringLiteral("report"), 1, {});
    WriteToLog(folder.ctx, QStringLiteral("report"), 1, {});
    const QString errors = folder.read("LogData/Error20261212.LOG");
    const QString entry = "Time:2026/12/12 09:30:05\r\n" + data.left(65536) +
                          "\r\n[the first 65536 of 200004 characters]\r\nreport\r\n";
    EXPECT_EQ(errors, entry + entry);
    EXPECT_EQ(folder.read("LogData/OVHL7_20261212.LOG"), "report\r\nreport\r\n");

    // Data up to the limit is kept whole.
    folder.session.receiveBuffer = data.left(65536);
    WriteToLog(folder.ctx, QStringLiteral("small"), 1, {});
    EXPECT_TRUE(
        folder.read("LogData/Error20261212.LOG").endsWith(data.left(65536) + "\r\nsmall\r\n"));
}

// A log folder that cannot be written is the message's critical error under
// the writer's name, with the file and the system's reason; the message
// goes on.
TEST(LogFilesTest, UnwritableLogFolderIsACriticalErrorOfTheWriter)
{
    ProgramFolder folder;
    ASSERT_TRUE(QDir(folder.path("LogData")).removeRecursively());
    WriteToLog(folder.ctx, QStringLiteral("line"), 0, {});
    EXPECT_TRUE(folder.ctx.CriticalText.startsWith("Critical Error: WriteToLog -- Path/File access "
                                                   "error: "))
        << folder.ctx.CriticalText.toStdString();
    EXPECT_TRUE(folder.ctx.CriticalText.contains("OVHL7_20261212.LOG"));
    EXPECT_TRUE(folder.ctx.CriticalText.contains("No such file or directory"));

    // Written again as soon as the folder is back, from the start of the file.
    QDir(folder.home()).mkpath(QStringLiteral("LogData"));
    WriteToLog(folder.ctx, QStringLiteral("again"), 0, {});
    EXPECT_EQ(folder.read("LogData/OVHL7_20261212.LOG"), "again\r\n");
}
