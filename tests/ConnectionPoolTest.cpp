#include "db/ConnectionPool.h"

#include "common/ClearVariables.h"
#include "common/DatabaseSetup.h"
#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/vdb.h"
#include "host/ImportDriver.h"
#include "parse/MessageHeader.h"
#include "refdb/ReferenceSchema.h"
#include "support/CaseNames.h"
#include "support/ProgramFolder.h"
#include "support/SqliteRows.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::ProgramFolder;
using ovhl7::test::sqliteRows;

namespace {

class ConnectionPoolTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Settings& s = folder.session.settings;
        s.Provider = "SQLite";
        s.Database1 = "ORVANE";
    }

    // The program's settings for database; null when they name no backend
    // or it cannot be opened.
    std::unique_ptr<Connection> open(const QString& database)
    {
        try {
            vdb settings = databaseVdb(folder.session, database);
            return pool.open(settings);
        } catch (const OvError&) {
            return nullptr;
        }
    }

    void release(const QString& database, std::unique_ptr<Connection> c, bool reusable)
    {
        pool.release(databaseVdb(folder.session, database), std::move(c), reusable);
    }

    // Opens, and gives back as after a message that went well.
    Connection* openAndRelease(const QString& database = "ORVANE")
    {
        std::unique_ptr<Connection> c = open(database);
        Connection* raw = c.get();
        EXPECT_NE(raw, nullptr);
        release(database, std::move(c), true);
        return raw;
    }

    ProgramFolder folder;
    ConnectionPool pool;
};

TEST_F(ConnectionPoolTest, NextOpenTakesTheConnectionTheLastMessageReleased)
{
    Connection* first = openAndRelease();
    EXPECT_EQ(pool.size(), 1u);
    std::unique_ptr<Connection> again = open("ORVANE");
    EXPECT_EQ(again.get(), first);
    EXPECT_TRUE(again->isOpen());
    EXPECT_EQ(pool.size(), 0u);
}

TEST_F(ConnectionPoolTest, EachDatabaseHasItsOwn)
{
    Connection* orvane = openAndRelease("ORVANE");
    Connection* training = openAndRelease("TRAINING");
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(open("TRAINING").get(), training);
    EXPECT_EQ(open("ORVANE").get(), orvane);
}

// A connection that is not at rest would carry the last message's state
// (its transaction, or the snapshot of a statement still reading) into the
// next one.
TEST_F(ConnectionPoolTest, ConnectionsNotAtRestOrOfAFailedMessageAreClosed)
{
    struct Case
    {
        const char* name;
        std::function<void(Connection&)> leave;
        bool reusable;
    };
    const Case cases[] = {
        {"FailedMessage", [](Connection&) {}, false},
        {"TransactionOpen", [](Connection& c) { sqlExecute(c, "begin"); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Connection> c = open("ORVANE");
        ASSERT_NE(c, nullptr);
        k.leave(*c);
        release("ORVANE", std::move(c), k.reusable);
        EXPECT_EQ(pool.size(), 0u);
    }
}

// Rows being read hold a snapshot of the database: the connection is at
// rest again only once the read has ended.
TEST_F(ConnectionPoolTest, ConnectionReadingRowsIsNotAtRest)
{
    std::unique_ptr<Connection> c = open("ORVANE");
    ASSERT_NE(c, nullptr);
    int rows = 0;
    sqlSelectEach(*c, "select Event from HL7_Event", {}, [&](const RowReader&) {
        ++rows;
        EXPECT_FALSE(c->atRest());
    });
    EXPECT_GT(rows, 0);
    EXPECT_TRUE(c->atRest());
}

TEST_F(ConnectionPoolTest, SettingsChangedMeanANewConnection)
{
    Connection* kept = openAndRelease();
    folder.session.settings.SQLServer = "elsewhere"; // another site's settings
    std::unique_ptr<Connection> c = open("ORVANE");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c.get(), kept);
}

// The kept connection would go on writing to a file nobody sees any more.
TEST_F(ConnectionPoolTest, RemovedFileIsMadeAgain)
{
    Connection* kept = openAndRelease();
    const QString file = folder.path("ORVANE.sqlite");
    ASSERT_TRUE(QFile::remove(file));
    std::unique_ptr<Connection> c = open("ORVANE");
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c.get(), kept);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_GT(sqlScalar(*c, "select count(*) from HL7_Event").toInt(), 0);
}

// An unknown provider or a database that cannot be opened gives nothing,
// so that the import driver takes its stop path.
TEST_F(ConnectionPoolTest, UnopenableDatabaseGivesNothing)
{
    folder.session.settings.Provider = "Oracle";
    EXPECT_EQ(open("ORVANE"), nullptr);
    folder.session.settings.Provider = "SQLite";
    EXPECT_EQ(open("NO/SUCH"), nullptr);
}

// A PostgreSQL connection is kept like a file's; one that the server ended
// while it waited (a restart, a killed session) is opened again.
TEST_F(ConnectionPoolTest, KeptServerConnectionThatNoLongerAnswersIsOpenedAgain)
{
    test::TestDatabase pg(Backend::PostgreSQL, referenceSchema());
    OVHL7_REQUIRE_DATABASE(pg);
    pg.useAsDatabase1(folder.session.settings);
    auto session = [](Connection& c) { return sqlScalar(c, "select pg_backend_pid()").toInt(); };

    std::unique_ptr<Connection> c = open(pg.name());
    ASSERT_NE(c, nullptr);
    const int first = session(*c);
    release(pg.name(), std::move(c), true);
    EXPECT_EQ(pool.size(), 1u);
    c = open(pg.name());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(session(*c), first) << "the kept connection is handed out";
    release(pg.name(), std::move(c), true);

    sqlScalar(pg.connection(), "select pg_terminate_backend(?)", {first});
    c = open(pg.name());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(session(*c), first);
    EXPECT_EQ(sqlScalar(*c, "select count(*) from HL7_MapTable").toInt() >= 0, true);
}

QString admission(const QByteArray& control)
{
    return QString::fromLatin1("MSH|^~\\&|REG|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^A01|" +
                               control +
                               "|P|2.3\rEVN|A01|20261212093000\rPID|1||C100^^^GENHOSP^MR||DOE^"
                               "JANE\rPV1|1|I|W1^101^A^GENHOSP" +
                               QByteArray(40, '|') + "202612120915\r");
}

// One admission through the import driver on the pool, as the listener
// passes it.
ImportOutcome runAdmission(test::ProgramFolder& folder, ConnectionPool& pool,
                           const QByteArray& control)
{
    ClearVariables(folder.ctx);
    const QString text = admission(control);
    folder.ctx.MessageText = text;
    folder.session.receiveBuffer = text;
    return DoImport(folder.ctx, readMessageHeader(text, folder.ctx.delimiters), text, pool);
}

// The import driver on kept connections: every message's work is committed
// when it ends (another reader sees it at once), the connection of a message
// that failed is not kept, and the next message opens a new one.
TEST_F(ConnectionPoolTest, ImportDriverKeepsOnlyConnectionsOfSoundMessages)
{
    EXPECT_EQ(runAdmission(folder, pool, "ONE"), ImportOutcome::Acknowledge);
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(runAdmission(folder, pool, "TWO"), ImportOutcome::Acknowledge);
    EXPECT_EQ(pool.size(), 1u);

    const QString file = folder.path("ORVANE.sqlite");
    QList<test::SqliteRow> rows =
        sqliteRows(file, "select ProcessFlag, ProcessNotes from HL7_MessageLog order by LogID");
    ASSERT_EQ(rows.size(), 2);
    for (const test::SqliteRow& r : rows) {
        EXPECT_EQ(r.value(0).toString().toStdString(), "Not Processed");
        EXPECT_EQ(r.value(1).toString().toStdString(), "Not processed: A01   on DataBase(ORVANE)");
    }

    // A fault in the middle of the next message: its connection goes.
    ASSERT_TRUE(sqliteRows(file, "drop table HL7_MapTable").isEmpty());
    runAdmission(folder, pool, "THREE");
    EXPECT_TRUE(folder.ctx.CriticalText.startsWith("Critical Error: "))
        << folder.ctx.CriticalText.toStdString();
    EXPECT_EQ(pool.size(), 0u);
    rows = sqliteRows(file, "select ProcessFlag from HL7_MessageLog order by LogID");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].value(0).toString().toStdString(), "Critical Error");
}

} // namespace

namespace {

// The database server failing a kept connection between two messages: the
// next message is not acknowledged (the stop path) and the reason is in the
// error file.
struct ServerFailure
{
    const char* name;
    // Runs on an administrator's connection to the server's "postgres"
    // database; %1 is the database, %2 the session of the kept connection.
    const char* sql;
    const char* reason; // in the error file
};
using ovhl7::test::PrintTo;

class KeptServerConnectionTest : public ConnectionPoolTest,
                                 public ::testing::WithParamInterface<ServerFailure>
{
};

TEST_P(KeptServerConnectionTest, FailureBetweenMessagesStopsWithItsReason)
{
    const ServerFailure& f = GetParam();
    test::TestDatabase pg(Backend::PostgreSQL, referenceSchema());
    OVHL7_REQUIRE_DATABASE(pg);
    pg.useAsDatabase1(folder.session.settings);
    ASSERT_EQ(runAdmission(folder, pool, "ONE"), ImportOutcome::Acknowledge);
    ASSERT_EQ(pool.size(), 1u);
    std::unique_ptr<Connection> kept = open(pg.name());
    ASSERT_NE(kept, nullptr);
    const int session = sqlScalar(*kept, "select pg_backend_pid()").toInt();
    release(pg.name(), std::move(kept), true);

    vdb admin = pg.settings();
    admin.setDataBase("postgres");
    Connection a;
    ASSERT_TRUE(admin.Connected(a)) << admin.lastError().toStdString();
    for (const QString& sql : QString::fromLatin1(f.sql).arg(pg.name()).arg(session).split(u';'))
        sqlScalar(a, sql);

    EXPECT_EQ(runAdmission(folder, pool, "TWO"), ImportOutcome::Terminate);
    const QString errors =
        folder.read("LogData/Error" + folder.clock.now().toString("yyyyMMdd") + ".LOG");
    EXPECT_TRUE(errors.contains(f.reason)) << errors.toStdString();
    if (QString(f.name) != "DatabaseDropped") {
        sqlScalar(a, QString("alter database %1 allow_connections true").arg(pg.name()));
        EXPECT_EQ(sqlScalar(pg.connection(), "select count(*) from HL7_MessageLog").toInt(), 1)
            << "the second message is not recorded";
    }
}

const ServerFailure serverFailures[] = {
    {"LoginRefused", "alter database %1 allow_connections false;select pg_terminate_backend(%2)",
     "is not currently accepting connections"},
    {"DatabaseDropped", "drop database %1 with (force)", "does not exist"},
};

INSTANTIATE_TEST_SUITE_P(Failures, KeptServerConnectionTest, ::testing::ValuesIn(serverFailures),
                         ovhl7::test::CaseName());

} // namespace
