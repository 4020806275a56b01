// SQL Server through ODBC: the connection string a site's SQLServer setting
// gives, and the failures to connect.

#include "common/DatabaseSetup.h"
#include "db/Command.h"
#include "db/Connection.h"
#include "db/OdbcConnectionString.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/vdb.h"
#include "host/ImportDriver.h"
#include "parse/MessageHeader.h"
#include "support/LayerTestSchema.h"
#include "support/ProgramFolder.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

TEST(OdbcConnectionStringTest, ServerFormsAndDrivers)
{
    struct Case
    {
        const char* name;
        const char* driver;
        const char* server;
        const char* expected;
    };
    const Case cases[] = {
        {"FreeTdsHost", "", "dbhost",
         "DRIVER={FreeTDS};SERVER=dbhost;DATABASE=ORVANE;UID=MYB1104UB0;PWD=pw;TDS_Version=7.4;"},
        {"FreeTdsHostCommaPort", "FreeTDS", "dbhost,1433",
         "DRIVER={FreeTDS};SERVER=dbhost;PORT=1433;DATABASE=ORVANE;UID=MYB1104UB0;PWD=pw;"
         "TDS_Version=7.4;"},
        {"FreeTdsHostColonPort", "", "10.0.0.5:1533",
         "DRIVER={FreeTDS};SERVER=10.0.0.5;PORT=1533;DATABASE=ORVANE;UID=MYB1104UB0;PWD=pw;"
         "TDS_Version=7.4;"},
        {"FreeTdsNamedInstance", "", "dbhost\\ABSTRACTS",
         "DRIVER={FreeTDS};SERVER=dbhost\\ABSTRACTS;DATABASE=ORVANE;UID=MYB1104UB0;PWD=pw;"
         "TDS_Version=7.4;"},
        {"MicrosoftPortAfterHost", "ODBC Driver 18 for SQL Server", "dbhost:1433",
         "DRIVER={ODBC Driver 18 for SQL Server};SERVER=dbhost,1433;DATABASE=ORVANE;"
         "UID=MYB1104UB0;PWD=pw;"},
        {"OtherDriverPortKey", "PostgreSQL Unicode", "127.0.0.1:5432",
         "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=5432;DATABASE=ORVANE;"
         "UID=MYB1104UB0;PWD=pw;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            odbcConnectionString(c.driver, c.server, "ORVANE", "MYB1104UB0", "pw").toStdString(),
            c.expected);
    }
}

// A value cannot add a key of its own: it is braced, its closing braces
// doubled.
TEST(OdbcConnectionStringTest, ValuesThatWouldEndTheirKeyAreBraced)
{
    const QString s = odbcConnectionString("", "dbhost", "A;UID=sa", "MYB1104UB0", "p}w;x");
    EXPECT_EQ(s.toStdString(), "DRIVER={FreeTDS};SERVER=dbhost;DATABASE={A;UID=sa};"
                               "UID=MYB1104UB0;PWD={p}}w;x};TDS_Version=7.4;");
}

// Through the PostgreSQL ODBC driver: a login the server refuses, and a
// server that is not there, fail to connect with the driver's reason.
TEST(OdbcConnectTest, RefusedLoginAndUnreachableServerGiveTheReason)
{
    test::TestDatabase db(Backend::SqlServer);
    OVHL7_REQUIRE_DATABASE(db);

    vdb refused = db.settings();
    refused.setUserName("no_such_role");
    Connection c;
    EXPECT_FALSE(refused.Connected(c));
    EXPECT_FALSE(c.isOpen());
    EXPECT_TRUE(refused.lastError().contains("no_such_role")) << refused.lastError().toStdString();

    vdb unreachable = db.settings();
    unreachable.setServer("127.0.0.1:1");
    EXPECT_FALSE(unreachable.Connected(c));
    EXPECT_FALSE(unreachable.lastError().isEmpty());

    vdb good = db.settings();
    EXPECT_TRUE(good.Connected(c)) << good.lastError().toStdString();
}

// A SQL Server that cannot be reached when a message arrives takes the
// import driver's stop path, with the driver's reason in the report.
TEST(OdbcConnectTest, UnreachableSqlServerStopsTheInterface)
{
    test::ProgramFolder folder;
    Settings& s = folder.session.settings;
    s.Provider = "ODBC";
    s.SQLServer = "127.0.0.1:1";
    s.Database1 = "ORVANE";
    const QString text = "MSH|^~\\&|REG|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^A01|C1|P|2.3\r"
                         "EVN|A01|20261212093000\r";
    EXPECT_EQ(DoImport(folder.ctx, readMessageHeader(text, Delimiters()), text),
              ImportOutcome::Terminate);
    EXPECT_TRUE(folder.ctx.CriticalText.startsWith(
        "Critical Error: DoImport(Fail to connect database: ORVANE) -- Fail to connect "
        "database: ORVANE ("))
        << folder.ctx.CriticalText.toStdString();
    EXPECT_TRUE(folder.read("LogData/OVHL7_20261212.LOG")
                    .contains("Fail to connect database: ORVANE\r\nNot Processed.\r\nHL7 will "
                              "terminate."));
}

} // namespace

namespace {

// The server's procedure gives text where the caller declared a number: a
// run-time error of the call, never a made-up value.
TEST(OdbcCommandTest, OutputOfAnotherTypeThanDeclaredIsARunTimeError)
{
    test::TestDatabase db(Backend::SqlServer, test::layerTestSchema());
    OVHL7_REQUIRE_DATABASE(db);
    Command cmd(db.connection(), "Test_Echo");
    cmd.append("Name", ParamType::VarChar, ParamDirection::Input, 10, "x")
        .append("Number", ParamType::Integer, ParamDirection::Input, 4, 1)
        .append("@Msg", ParamType::Integer, ParamDirection::Output, 4)
        .append("Next", ParamType::Integer, ParamDirection::Output, 4);
    try {
        cmd.execute();
        const qint32 n = cmd.integer(2);
        ADD_FAILURE() << "text read as the number " << n;
    } catch (const OvError& e) {
        EXPECT_NE(e.number(), 0);
    }
}

} // namespace

namespace {

// An input-output number (an abstract's identifier) comes back grown.
TEST(OdbcCommandTest, InputOutputNumberComesBack)
{
    test::TestDatabase db(Backend::SqlServer, test::layerTestSchema());
    OVHL7_REQUIRE_DATABASE(db);
    sqlExecute(db.connection(),
               "create function test_inout(inout abid integer, out msg varchar) language plpgsql "
               "as $$ begin abid := abid * 1000 + 7; msg := 'done'; end $$");
    Command cmd(db.connection(), "Test_InOut");
    cmd.append("AbID", ParamType::Integer, ParamDirection::InputOutput, 10, 5)
        .append("Msg", ParamType::VarChar, ParamDirection::Output, 50);
    cmd.execute();
    EXPECT_EQ(cmd.integer(0), 5007);
    EXPECT_EQ(cmd.text(1), "done");
}

} // namespace
