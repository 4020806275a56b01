#include "db/vdb.h"

#include "common/BackendChoice.h"
#include "common/DatabaseSetup.h"
#include "db/Command.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "refdb/ReferenceDatabase.h"
#include "refdb/ReferenceSchema.h"
#include "support/LayerTestSchema.h"
#include "support/TestDatabase.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::TestDatabase;

namespace {

// Comparing the whole string pins the order of the fields and the trailing semicolon, first with a
// default vdb (sa, empty password, master, local) and then after each setter.
TEST(VdbTest, ConnectionStringHasTheFixedOrderAndWording)
{
    vdb v;
    EXPECT_EQ(v.connectionString(), "Provider=SQLOLEDB;Persist Security Info=False;User ID=sa;"
                                    "Password=;Initial Catalog=master;Data Source=local;");
    // The expected text below spells out the DatabaseLogin and DatabasePassword constants, so
    // changing either of them changes this expectation too.
    v.setUserName(DatabaseLogin);
    v.setPasswd(DatabasePassword);
    v.setDataBase("D");
    v.setServer("S");
    EXPECT_EQ(v.connectionString(),
              "Provider=SQLOLEDB;Persist Security Info=False;User ID=MYB1104UB0;"
              "Password=P7N6H235382557535XON;Initial Catalog=D;Data Source=S;");
}

TEST(VdbTest, BackendFollowsProviderOrServer)
{
    struct Case
    {
        const char* provider;
        const char* server;
        Backend backend;
    };
    // With an empty Provider the server decides: no server means SQLite and any server means
    // SqlServer. A Provider that is set wins over the server, is matched regardless of case
    // ("sqlite"), and both SQLOLEDB and ODBC map to SqlServer.
    const Case cases[] = {
        {"", "", Backend::SQLite},
        {"", "ORVANE01", Backend::SqlServer},
        {"SQLite", "ORVANE01", Backend::SQLite},
        {"sqlite", "", Backend::SQLite},
        {"PostgreSQL", "db.example:5433", Backend::PostgreSQL},
        {"SQLOLEDB", "ORVANE01", Backend::SqlServer},
        {"ODBC", "ORVANE01", Backend::SqlServer},
    };
    // Each case starts from a fresh Settings, and the streamed pair tells which case failed.
    for (const Case& c : cases) {
        Settings s;
        s.Provider = c.provider;
        s.SQLServer = c.server;
        EXPECT_EQ(backendFor(s), c.backend) << c.provider << " / " << c.server;
    }
    // A Provider outside the known names throws OvError instead of falling back to a default
    // backend.
    Settings unknown;
    unknown.Provider = "Oracle";
    EXPECT_THROW(backendFor(unknown), OvError);
}

class VdbBackendTest : public ::testing::TestWithParam<Backend>
{
};

TEST_P(VdbBackendTest, ConnectedOnAnOpenConnectionReopensWithTheNewSettings)
{
    // Two separate databases with the same schema; only b gets a row, so what c reads tells which
    // database it is open on.
    TestDatabase a(GetParam(), test::layerTestSchema());
    OVHL7_REQUIRE_DATABASE(a);
    TestDatabase b(GetParam(), test::layerTestSchema());
    OVHL7_REQUIRE_DATABASE(b);
    sqlExecute(b.connection(), "insert into test_items (chart) values (?)", {"in b"});

    Connection c;
    vdb onA = a.settings();
    ASSERT_TRUE(onA.Connected(c)) << onA.lastError().toStdString();
    // A count of 0 proves that c is on a, whose table is still empty.
    EXPECT_EQ(sqlScalar(c, "select count(*) from test_items").toInt(), 0);
    vdb onB = b.settings();
    // The same Connection c, already open on a, must end up on b; reading "in b" shows Connected
    // reopened it rather than keeping the open link to a.
    ASSERT_TRUE(onB.Connected(c)) << onB.lastError().toStdString();
    EXPECT_EQ(sqlScalar(c, "select chart from test_items").toString(), "in b");

    vdb nowhere = b.settings();
    // For SQLite the name becomes a file path under a directory that does not exist; for
    // PostgreSQL it is a database that is not there.
    nowhere.setDataBase(GetParam() == Backend::SQLite ? "no/such" : "ovhl7_no_such_database");
    EXPECT_FALSE(nowhere.Connected(c));
    // A failed reconnect leaves c closed, not still attached to b, and lastError carries the
    // reason.
    EXPECT_FALSE(c.isOpen()) << "the old connection was closed first";
    EXPECT_FALSE(nowhere.lastError().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, VdbBackendTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         test::backendParamName);

// The SQLite file is made with its schema on the first open only.
TEST(VdbSqliteTest, DatabaseFileIsCreatedOnFirstOpenAndReused)
{
    QTemporaryDir home;
    // Counts the calls to the schema's create function across both opens below; the expected total
    // is 1.
    int creations = 0;
    EmbeddedSchema schema = test::layerTestSchema();
    // The original create is copied out before schema.create is replaced, so the wrapper calls the
    // old function instead of itself.
    const auto create = schema.create;
    schema.create = [&](Connection& c) {
        ++creations;
        create(c);
    };
    vdb v;
    v.setBackend(Backend::SQLite);
    v.setHome(home.path());
    v.setDataBase("Orvane");
    v.setSchema(schema);
    // The file name is the database name plus ".sqlite", and nothing exists on disk until the
    // first Connected.
    EXPECT_EQ(QFileInfo(v.sqliteFile()).fileName(), "Orvane.sqlite");
    EXPECT_FALSE(QFileInfo::exists(v.sqliteFile()));
    {
        Connection c;
        ASSERT_TRUE(v.Connected(c)) << v.lastError().toStdString();
        EXPECT_TRUE(QFileInfo::exists(v.sqliteFile()));
        sqlExecute(c, "insert into test_items (chart) values (?)", {"kept"});
    }
    Connection again;
    // The second open must find the schema already in the file: creations stays 1, and the row
    // written through the first connection is read back.
    ASSERT_TRUE(v.Connected(again)) << v.lastError().toStdString();
    EXPECT_EQ(creations, 1);
    EXPECT_EQ(sqlScalar(again, "select chart from test_items").toString(), "kept");
    // A commit reaches the disk before it returns: the write-ahead log is
    // synced at every commit (2 = full), not only at checkpoints.
    EXPECT_EQ(sqlScalar(again, "pragma journal_mode").toString(), "wal");
    EXPECT_EQ(sqlScalar(again, "pragma synchronous").toInt(), 2);
}

// A database made now gets small pages (a commit logs whole pages); a file
// made with larger ones keeps them, and is read and written as before.
TEST(VdbSqliteTest, NewFilesGetSmallPagesAndOlderFilesKeepTheirs)
{
    QTemporaryDir home;
    vdb v;
    v.setBackend(Backend::SQLite);
    v.setHome(home.path());
    v.setDataBase("Orvane");
    v.setSchema(test::layerTestSchema());
    {
        Connection c;
        ASSERT_TRUE(v.Connected(c)) << v.lastError().toStdString();
        // A freshly created file starts with 1024-byte pages.
        EXPECT_EQ(sqlScalar(c, "pragma page_size").toInt(), 1024);
        sqlExecute(c, "insert into test_items (chart) values (?)", {"before"});
        // As an earlier version left it: 4 KB pages.
        sqlScalar(c, "pragma journal_mode = delete");
        sqlExecute(c, "pragma page_size = 4096");
        sqlExecute(c, "vacuum");
        ASSERT_EQ(sqlScalar(c, "pragma page_size").toInt(), 4096);
    }
    Connection again;
    // Reopening must not force 1024 onto an existing file. The page size stays 4096, the journal
    // returns to wal, old and new rows coexist and the integrity check still passes.
    ASSERT_TRUE(v.Connected(again)) << v.lastError().toStdString();
    EXPECT_EQ(sqlScalar(again, "pragma page_size").toInt(), 4096);
    EXPECT_EQ(sqlScalar(again, "pragma journal_mode").toString(), "wal");
    sqlExecute(again, "insert into test_items (chart) values (?)", {"after"});
    EXPECT_EQ(sqlScalar(again, "select group_concat(chart, ',') from test_items").toString(),
              "before,after");
    EXPECT_EQ(sqlScalar(again, "pragma integrity_check").toString(), "ok");
}

TEST(DatabaseSetupTest, SqliteFilesAreCreatedOnceForBothDatabases)
{
    QTemporaryDir home;
    Settings s;
    s.Database1 = "Orvane";
    s.Database2 = "OrvaneTest";
    // With both Database1 and Database2 set, initDatabases returns one report line per database,
    // in that order.
    const QStringList first = initDatabases(home.path(), s, test::layerTestSchema());
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(first[0].contains("created")) << first[0].toStdString();
    for (const char* f : {"Orvane.sqlite", "OrvaneTest.sqlite"})
        EXPECT_TRUE(QFileInfo::exists(home.filePath(f))) << f;
    const QStringList second = initDatabases(home.path(), s, test::layerTestSchema());
    // The second run finds both files and reports the second database as left alone instead of
    // recreating it.
    EXPECT_TRUE(second[1].contains("left as it is")) << second[1].toStdString();
}

TEST(DatabaseSetupTest, PostgresSchemaGoesIntoAnEmptyDatabaseOnly)
{
    TestDatabase empty(Backend::PostgreSQL);
    OVHL7_REQUIRE_DATABASE(empty);
    const EmbeddedSchema schema = test::layerTestSchema();
    Settings s;
    s.Provider = "PostgreSQL";
    s.SQLServer = empty.settings().Server();
    s.Database1 = empty.name();
    // Only Database1 is set, so one report line comes back, and the schema is present in the empty
    // database afterwards.
    const QStringList done = initDatabases(empty.home(), s, schema);
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(schema.hasSchema(empty.connection()));
    EXPECT_TRUE(initDatabases(empty.home(), s, schema)[0].contains("left as it is"));

    TestDatabase other(Backend::PostgreSQL);
    OVHL7_REQUIRE_DATABASE(other);
    // A single unrelated table is enough to make the database count as not empty.
    sqlExecute(other.connection(), "create table unrelated (x integer)");
    s.Database1 = other.name();
    // initDatabases throws instead of adding its schema beside foreign tables, and the check after
    // it confirms nothing was installed.
    EXPECT_THROW(initDatabases(other.home(), s, schema), OvError);
    EXPECT_FALSE(schema.hasSchema(other.connection()));
}

} // namespace

namespace {

// The program's own way to its databases, with the reference database.
class ProgramDatabaseTest : public ::testing::TestWithParam<Backend>
{
};

TEST_P(ProgramDatabaseTest, InitDbCreatesTheReferenceDatabaseThatConnectionsThenUse)
{
    // For SQLite, the TestDatabase only supplies the home directory; initDatabases creates a new
    // Orvane file there.
    TestDatabase empty(GetParam()); // PostgreSQL: the site's empty database
    OVHL7_REQUIRE_DATABASE(empty);
    Settings s;
    if (GetParam() == Backend::PostgreSQL) {
        s.Provider = "PostgreSQL";
        s.SQLServer = empty.settings().Server();
        s.Database1 = empty.name();
    } else {
        s.Database1 = "Orvane";
    }
    const QStringList done = initDatabases(empty.home(), s, referenceSchema());
    ASSERT_EQ(done.size(), 1);

    Connection c;
    // programVdb is the program's own route to a database; it must open what initDatabases has
    // just built.
    vdb v = programVdb(empty.home(), s, s.Database1, referenceSchema());
    ASSERT_TRUE(v.Connected(c)) << v.lastError().toStdString();
    EXPECT_TRUE(hasReferenceSchema(c));
    Command log(c, "HL7_LogMessage");
    // The output LogID is appended first, so it is parameter 0, which log.text(0) reads after
    // execute.
    log.append("LogID", ovhl7::ParamType::VarChar, ParamDirection::Output, 20);
    // The inputs include an apostrophe and HL7 delimiter characters, so the command must carry
    // such text through.
    for (const char* value :
         {"2026/12/12 09:30:05", "A01", "0001", "O'B", "2026-12-12", "09:30", "E1", "MSH|^~\\&|"})
        log.append("In", ovhl7::ParamType::VarChar, ParamDirection::Input, 7000, value);
    log.execute();
    EXPECT_FALSE(log.text(0).isEmpty()) << "the message got its log identifier";
    // Running initDatabases again on the populated reference database reports it as left as it is.
    EXPECT_TRUE(initDatabases(empty.home(), s, referenceSchema())[0].contains("left as it is"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ProgramDatabaseTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         test::backendParamName);

} // namespace
