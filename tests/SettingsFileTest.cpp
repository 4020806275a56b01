/*
 * Checks reading and writing of the OVHL7.INI profile. ReadINI turns the [HL7] section of a
 * program folder into a Settings value, falling back to defaults and creating the LogData folder.
 * WriteINI writes Settings back while keeping the lines it does not own. Table cases pair an INI
 * text with the Settings expected, built by make, and the write tests read their output back to
 * show it round-trips.
 */
#include "common/SettingsFile.h"

#include "db/OvError.h"
#include "support/CaseNames.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;
using ovhl7::test::ProgramFolder;

TEST(SettingsFileTest, MissingFileGivesDefaultsAndCreatesLogFolder)
{
    ProgramFolder folder;
    // The folder is removed first, so the check at the end shows ReadINI recreates it rather than
    // finding it already there.
    QDir(folder.home()).rmdir(QStringLiteral("LogData"));
    // With no file, every key reads as its default: Port 2020 and each flag N.
    const Settings s = ReadINI(folder.home());
    EXPECT_EQ(s.SQLServer, "");
    EXPECT_EQ(s.Database1, "");
    EXPECT_EQ(s.Database2, "");
    EXPECT_EQ(s.Port, "2020");
    EXPECT_EQ(s.Test, "N");
    EXPECT_EQ(s.Quote, "N");
    EXPECT_EQ(s.SplitLog, "N");
    EXPECT_FALSE(s.printersConfigured);
    EXPECT_TRUE(s.printers.isEmpty());
    EXPECT_TRUE(QDir(folder.path("LogData")).exists());
}

// One table row: name labels the generated case, ini is written as the file, and expected holds
// only the fields compared below.
struct ReadCase
{
    const char* name;
    const char* ini;
    Settings expected;
};

class SettingsReadTest : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(SettingsReadTest, ReadsKeysByTheProfileRules)
{
    ProgramFolder folder;
    folder.writeIni(QString::fromUtf8(GetParam().ini));
    const Settings s = ReadINI(folder.home());
    const Settings& e = GetParam().expected;
    EXPECT_EQ(s.SQLServer, e.SQLServer);
    EXPECT_EQ(s.Database1, e.Database1);
    EXPECT_EQ(s.Database2, e.Database2);
    EXPECT_EQ(s.Port, e.Port);
    EXPECT_EQ(s.Test, e.Test);
    EXPECT_EQ(s.Quote, e.Quote);
    EXPECT_EQ(s.SplitLog, e.SplitLog);
    EXPECT_EQ(s.Provider, e.Provider);
    EXPECT_EQ(s.QuietInterval, e.QuietInterval);
    EXPECT_EQ(s.IncompleteTimeout, e.IncompleteTimeout);
    EXPECT_EQ(s.SendTimeout, e.SendTimeout);
    EXPECT_EQ(s.DuplicateDays, e.DuplicateDays);
    EXPECT_EQ(s.OdbcDriver, e.OdbcDriver);
    EXPECT_EQ(s.printersConfigured, e.printersConfigured);
    // Asserting the size first stops the loop from indexing past the shorter list.
    ASSERT_EQ(s.printers.size(), e.printers.size());
    for (int i = 0; i < s.printers.size(); ++i) {
        EXPECT_EQ(s.printers[i].deviceName, e.printers[i].deviceName) << i;
        EXPECT_EQ(s.printers[i].copies, e.printers[i].copies) << i;
    }
}

// Builds an expected Settings from name-value pairs laid over a default Settings. A name that
// matches no branch is skipped silently, so a misspelt key leaves the default in place instead of
// failing.
Settings make(std::initializer_list<std::pair<const char*, QString>> fields,
              QVector<PrinterEntry> printers = {})
{
    Settings s;
    for (const auto& [k, v] : fields) {
        const QByteArray key(k);
        if (key == "SQLServer")
            s.SQLServer = v;
        else if (key == "Database1")
            s.Database1 = v;
        else if (key == "Database2")
            s.Database2 = v;
        else if (key == "Port")
            s.Port = v;
        else if (key == "Test")
            s.Test = v;
        else if (key == "Quote")
            s.Quote = v;
        else if (key == "SplitLog")
            s.SplitLog = v;
        else if (key == "Provider")
            s.Provider = v;
        else if (key == "QuietInterval")
            s.QuietInterval = v;
        else if (key == "IncompleteTimeout")
            s.IncompleteTimeout = v;
        else if (key == "SendTimeout")
            s.SendTimeout = v;
        else if (key == "DuplicateDays")
            s.DuplicateDays = v;
        else if (key == "OdbcDriver")
            s.OdbcDriver = v;
    }
    // printersConfigured follows the list, so make({}, {{"Ward A", "2"}, {"", ""}}) expects it
    // true with two entries, while ZeroPrinters, which passes no list, expects false.
    s.printersConfigured = !printers.isEmpty();
    s.printers = std::move(printers);
    return s;
}

// Each row is named through CaseName. In PrinterMissingKeysEmpty, PrinterCount=2 with only the
// first pair written gives a second printer whose name and copies are both empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadTest,
    ::testing::Values(
        ReadCase{"AllKeys",
                 "[HL7]\r\nSQLServer=DBHOST\r\nDatabase1=Prod\r\nDatabase2=Train\r\nPort=3030\r\n"
                 "Test=Y\r\nQuote=Y\r\nSplitLog=Y\r\nProvider=PostgreSQL\r\n"
                 "QuietInterval=40\r\nIncompleteTimeout=5\r\nSendTimeout=7\r\n"
                 "DuplicateDays=3\r\nOdbcDriver=ODBC Driver 18 for SQL Server\r\n",
                 make({{"SQLServer", "DBHOST"},
                       {"Database1", "Prod"},
                       {"Database2", "Train"},
                       {"Port", "3030"},
                       {"Test", "Y"},
                       {"Quote", "Y"},
                       {"SplitLog", "Y"},
                       {"Provider", "PostgreSQL"},
                       {"QuietInterval", "40"},
                       {"IncompleteTimeout", "5"},
                       {"SendTimeout", "7"},
                       {"DuplicateDays", "3"},
                       {"OdbcDriver", "ODBC Driver 18 for SQL Server"}})},
        // Profile buffers hold 49 characters of a value.
        ReadCase{"LongValueCutTo49",
                 "[HL7]\nSQLServer=123456789012345678901234567890123456789012345678901234567890\n",
                 make({{"SQLServer", "1234567890123456789012345678901234567890123456789"}})},
        ReadCase{"Database2IgnoredWithoutDatabase1", "[HL7]\nDatabase2=Train\n", make({})},
        // Left out, the sender limits are 100 ms, 60 s and 60 s.
        ReadCase{
            "SenderLimitsDefault", "[HL7]\nPort=2020\n",
            make({{"QuietInterval", "100"}, {"IncompleteTimeout", "60"}, {"SendTimeout", "60"}})},
        ReadCase{"EmptyPortStaysEmpty", "[HL7]\nPort=\n", make({{"Port", ""}})},
        ReadCase{"TestTrimmed", "[HL7]\nTest=  Y  \n", make({{"Test", "Y"}})},
        // Flags are kept as written and compared exactly later: "y" is not "Y".
        ReadCase{"LowerCaseFlagKept", "[hl7]\nquote=y\n", make({{"Quote", "y"}})},
        ReadCase{"OtherSectionIgnored", "[Other]\nPort=9999\n[HL7]\nQuote=Y\n",
                 make({{"Quote", "Y"}})},
        ReadCase{"PrinterMissingKeysEmpty", "[HL7]\nPrinterCount=2\nPrinters1=Ward A\nCopies1=2\n",
                 make({}, {{"Ward A", "2"}, {"", ""}})},
        ReadCase{"PrintersBeyondCountIgnored",
                 "[HL7]\nPrinterCount=1\nPrinters1=Ward A\nCopies1=1\nPrinters2=Old\n",
                 make({}, {{"Ward A", "1"}})},
        ReadCase{"ZeroPrinters", "[HL7]\nPrinterCount=0\nPrinters1=Ward A\n", make({})}),
    CaseName());

// A PrinterCount that is not a number is an error thrown as OvError, not a fall-back to a default.
TEST(SettingsFileTest, NonNumericPrinterCountFails)
{
    ProgramFolder folder;
    folder.writeIni(QStringLiteral("[HL7]\nPrinterCount=two\n"));
    EXPECT_THROW(ReadINI(folder.home()), OvError);
}

TEST(SettingsFileTest, WriteKeepsOrderOtherLinesAndLeftoverPrinters)
{
    ProgramFolder folder;
    folder.writeIni(QStringLiteral("; site settings\r\n[HL7]\r\nProvider=SQLite\r\n"
                                   "PrinterCount=2\r\nPrinters1=Old1\r\nCopies1=1\r\n"
                                   "Printers2=Old2\r\nCopies2=3\r\n"));
    // Reading first takes the existing lines, including the two printers, as the base for the
    // write.
    Settings s = ReadINI(folder.home());
    // The printers are emptied so that the write must store PrinterCount=0 while the old Printers1
    // and Copies1 lines stay in the file.
    s.SQLServer = "";
    s.Database1 = "Prod";
    s.Port = "2021";
    s.Quote = "Y";
    s.printers = {};
    WriteINI(folder.home(), s);

    const QString text = folder.read("OVHL7.INI");
    // The comment line and the Provider line come first, as they were, so writing does not reorder
    // existing text.
    EXPECT_TRUE(text.startsWith("; site settings\r\n[HL7]\r\nProvider=SQLite\r\n"));
    EXPECT_TRUE(text.contains("PrinterCount=0\r\n"));
    // Leftover printer keys stay in the file, ignored on the next read.
    EXPECT_TRUE(text.contains("Printers1=Old1"));
    // Each key's position checks the write order: SQLServer, Database1, Port, Quote, Test,
    // SplitLog.
    const qsizetype sql = text.indexOf("SQLServer="), db1 = text.indexOf("Database1="),
                    port = text.indexOf("Port="), quote = text.indexOf("Quote="),
                    test = text.indexOf("Test="), split = text.indexOf("SplitLog=");
    EXPECT_LT(sql, db1);
    EXPECT_LT(db1, port);
    EXPECT_LT(port, quote);
    EXPECT_LT(quote, test);
    EXPECT_LT(test, split);

    const Settings back = ReadINI(folder.home());
    EXPECT_EQ(back.Database1, "Prod");
    EXPECT_EQ(back.Port, "2021");
    EXPECT_EQ(back.Quote, "Y");
    EXPECT_EQ(back.Provider, "SQLite");
    // PrinterCount=0 makes the read ignore the leftover Printers1 line, so no printers are
    // configured.
    EXPECT_FALSE(back.printersConfigured);
}

TEST(SettingsFileTest, WritePrintersRoundTrip)
{
    ProgramFolder folder;
    // printersConfigured is left unset here; the read-back still gives true because the written
    // file names two printers.
    Settings s;
    s.Database1 = "Prod";
    s.printers = {{"Ward A", "2"}, {"Records", "1"}};
    WriteINI(folder.home(), s);
    const Settings back = ReadINI(folder.home());
    ASSERT_EQ(back.printers.size(), 2);
    EXPECT_TRUE(back.printersConfigured);
    EXPECT_EQ(back.printers[1].deviceName, "Records");
    EXPECT_EQ(back.printers[1].copies, "1");
}
