// Values a connection keeps from the tables whose versions a PostgreSQL
// database numbers (db/TableVersions.h): given again from one transaction to
// the next without a statement while the version stays, read again after
// anything that may have changed the table, whoever did it.

#include "db/TableVersions.h"

#include "db/Cached.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/Transaction.h"
#include "refdb/ReferenceSchema.h"
#include "refdb/ReferenceTables.h"
#include "support/CaseNames.h"
#include "support/TestDatabase.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

using namespace ovhl7;
using ovhl7::test::TestDatabase;

namespace {

// A database whose table watched has a version and whose table unrelated
// has none; c keeps the count of the rows of watched, other is a second
// connection to the same database. Both open after the versions exist.
class VersionedDatabase
{
  public:
    VersionedDatabase() : db(std::make_unique<TestDatabase>(Backend::PostgreSQL)) {}

    // Empty when ready, else why not; skipped() when no server is named.
    std::string prepare()
    {
        if (!db->available())
            return db->problem().toStdString();
        Connection& setup = db->connection();
        sqlExecute(setup, "create table watched (id serial primary key, v text)");
        sqlExecute(setup, "create table unrelated (id serial primary key, v text)");
        sqlExecute(setup, "insert into watched (v) values ('a'), ('b')");
        TableVersions::create(setup, {"watched"});
        return reconnect(c) + reconnect(other);
    }
    bool skipped() const { return db->unconfigured(); }

    std::string reconnect(Connection& connection)
    {
        vdb settings = db->settings();
        return settings.Connected(connection) ? std::string() : settings.lastError().toStdString();
    }

    qlonglong keptCount()
    {
        return cached<qlonglong>(c, "count", {"watched"}, [&] {
            ++reads;
            return sqlScalar(c, "select count(*) from watched").toLongLong();
        });
    }
    qlonglong version(const char* table)
    {
        return sqlScalar(other, "select version from hl7_table_version where table_name = ?",
                         {QString::fromLatin1(table)})
            .toLongLong();
    }

    std::unique_ptr<TestDatabase> db;
    Connection c;
    Connection other;
    int reads = 0; // times keptCount() really read the table
};

#define OVHL7_REQUIRE_VERSIONED(f)                                                                 \
    do {                                                                                           \
        const std::string problem = (f).prepare();                                                 \
        if (!problem.empty()) {                                                                    \
            if ((f).skipped())                                                                     \
                GTEST_SKIP() << problem;                                                           \
            FAIL() << problem;                                                                     \
        }                                                                                          \
    } while (0)

struct VersionCase
{
    const char* name;
    // Runs after a transaction of c kept the count and before the next one
    // asks for it again.
    std::function<void(VersionedDatabase& f)> change;
    bool readsAgain;
};
using ovhl7::test::PrintTo;

// The next transaction asks for the kept count as its first statement (the
// versions are read for it then) or after a write of another table (they
// came with the BEGIN the write sent).
using VersionParam = std::tuple<VersionCase, bool>;

std::string versionParamName(const ::testing::TestParamInfo<VersionParam>& info)
{
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) ? "_AfterAWrite" : "_First");
}

class TableVersionsTest : public ::testing::TestWithParam<VersionParam>
{
  protected:
    VersionedDatabase f;
};

TEST_P(TableVersionsTest, KeptValueFollowsTheVersion)
{
    OVHL7_REQUIRE_VERSIONED(f);
    const auto& [c, afterAWrite] = GetParam();
    {
        Transaction t(f.c);
        EXPECT_EQ(f.keptCount(), 2);
        t.commit();
    }
    {
        Transaction t(f.c);
        f.keptCount();
        t.commit();
    }
    ASSERT_EQ(f.reads, 1) << "an unchanged table is not read again by the next transaction";

    c.change(f);
    const int before = f.reads;
    Transaction t(f.c);
    if (afterAWrite)
        sqlExecute(f.c, "insert into unrelated (v) values ('w')");
    const qlonglong kept = f.keptCount();
    EXPECT_EQ(f.reads - before, c.readsAgain ? 1 : 0);
    // Whatever was kept or read, it is what the table holds now.
    EXPECT_EQ(kept, sqlScalar(f.c, "select count(*) from watched").toLongLong());
    t.commit();
}

const VersionCase versionCases[] = {
    {"NothingChanged", [](VersionedDatabase&) {}, false},
    {"OtherTableWrittenByAnother",
     [](VersionedDatabase& f) { sqlExecute(f.other, "insert into unrelated (v) values ('x')"); },
     false},
    {"ReadInATransactionRolledBack",
     [](VersionedDatabase& f) {
         Transaction t(f.c);
         sqlExecute(f.c, "insert into unrelated (v) values ('x')");
         f.keptCount();
         t.rollback();
     },
     false},
    {"InsertedByAnother",
     [](VersionedDatabase& f) { sqlExecute(f.other, "insert into watched (v) values ('c')"); },
     true},
    {"TruncatedByAnother", [](VersionedDatabase& f) { sqlExecute(f.other, "truncate watched"); },
     true},
    {"WrittenByThisConnectionOutsideATransaction",
     [](VersionedDatabase& f) { sqlExecute(f.c, "delete from watched where id = 1"); }, true},
    {"WrittenAndReadInATransactionRolledBack",
     [](VersionedDatabase& f) {
         Transaction t(f.c);
         sqlExecute(f.c, "insert into watched (v) values ('c')");
         EXPECT_EQ(f.keptCount(), 3);
         t.rollback();
     },
     true},
    {"WrittenUnseenInATransactionRolledBack",
     [](VersionedDatabase& f) {
         Transaction t(f.c);
         // A statement whose table the connection cannot tell.
         sqlScalar(f.c, "with added as (insert into watched (v) values ('c') returning id) "
                        "select count(*) from added");
         EXPECT_EQ(f.keptCount(), 3);
         t.rollback();
     },
     true},
    {"TriggerDisabledThenWritten",
     [](VersionedDatabase& f) {
         sqlExecute(f.other, "alter table watched disable trigger hl7_version_watched");
         sqlExecute(f.other, "insert into watched (v) values ('c')");
     },
     true},
    {"TableMadeAgain",
     [](VersionedDatabase& f) {
         sqlExecute(f.other, "drop table watched");
         sqlExecute(f.other, "create table watched (id serial primary key, v text)");
         sqlExecute(f.other, "insert into watched (v) values ('a'), ('b'), ('c')");
     },
     true},
    {"TableMadeAgainWithItsTrigger",
     [](VersionedDatabase& f) {
         sqlExecute(f.other, "drop table watched");
         sqlExecute(f.other, "create table watched (id serial primary key, v text)");
         sqlExecute(f.other, "insert into watched (v) values ('a'), ('b'), ('c')");
         // Its version is still the one of the table dropped.
         sqlExecute(f.other, "create trigger hl7_version_watched after insert or update or "
                             "delete or truncate on watched for each statement execute "
                             "function hl7_note_table_change()");
     },
     true},
    {"VersionRowDeleted",
     [](VersionedDatabase& f) { sqlExecute(f.other, "delete from hl7_table_version"); }, true},
    {"ConnectionReopened",
     [](VersionedDatabase& f) {
         f.c.close();
         ASSERT_EQ(f.reconnect(f.c), "");
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Changes, TableVersionsTest,
                         ::testing::Combine(::testing::ValuesIn(versionCases), ::testing::Bool()),
                         versionParamName);

// Within one transaction the connection's own statements decide: a write of
// the table, or a statement that may have written it, is seen at once.
TEST(TableVersionsWithinATransactionTest, OwnStatementsThatMayWriteTheTableAreSeenAtOnce)
{
    VersionedDatabase f;
    OVHL7_REQUIRE_VERSIONED(f);
    const struct
    {
        const char* sql;
        bool readsAgain;
    } statements[] = {
        {"insert into unrelated (v) values ('x')", false},
        {"savepoint before_watched", false},
        {"insert into watched (v) values ('c')", true},
        {"release savepoint before_watched", false},
        {"savepoint before_delete", false},
        {"delete from watched where v = 'c'", true},
        {"rollback to savepoint before_delete", true},
        {"with gone as (delete from watched where v = 'c' returning id) select count(*) from gone",
         true},
    };
    Transaction t(f.c);
    f.keptCount();
    for (const auto& s : statements) {
        sqlScalar(f.c, s.sql);
        const int before = f.reads;
        const qlonglong kept = f.keptCount();
        EXPECT_EQ(f.reads - before, s.readsAgain ? 1 : 0) << s.sql;
        EXPECT_EQ(kept, sqlScalar(f.c, "select count(*) from watched").toLongLong()) << s.sql;
    }
    t.commit();
}

// Every kind of write moves the version, whether it changes rows or not,
// once committed; other tables' writes and undone ones leave it.
TEST(TableVersionsTriggerTest, EveryCommittedWriteOfTheTableChangesItsVersion)
{
    VersionedDatabase f;
    OVHL7_REQUIRE_VERSIONED(f);
    const struct
    {
        const char* sql;
        bool changes;
    } writes[] = {
        {"insert into watched (v) values ('c')", true},
        {"update watched set v = 'z' where v = 'c'", true},
        {"update watched set v = v where false", true},
        {"delete from watched where v = 'z'", true},
        {"truncate watched", true},
        {"insert into unrelated (v) values ('x')", false},
        {"select count(*) from watched", false},
    };
    for (const auto& w : writes) {
        const qlonglong before = f.version("watched");
        sqlScalar(f.c, w.sql);
        EXPECT_EQ(f.version("watched") != before, w.changes) << w.sql;
    }

    const qlonglong before = f.version("watched");
    {
        Transaction t(f.c);
        sqlExecute(f.c, "insert into watched (v) values ('u')");
        EXPECT_EQ(f.version("watched"), before) << "seen by another before the commit";
        t.rollback();
    }
    EXPECT_EQ(f.version("watched"), before) << "an undone write";
}

// A database without the version table: every transaction reads the table
// again, and only the statements of one transaction keep it.
TEST(TableVersionsAbsentTest, EveryTransactionReadsAgain)
{
    TestDatabase db(Backend::PostgreSQL);
    OVHL7_REQUIRE_DATABASE(db);
    sqlExecute(db.connection(), "create table watched (id serial primary key, v text)");
    Connection c;
    vdb settings = db.settings();
    ASSERT_TRUE(settings.Connected(c)) << settings.lastError().toStdString();
    int reads = 0;
    auto kept = [&] {
        return cached<qlonglong>(c, "count", {"watched"}, [&] {
            ++reads;
            return sqlScalar(c, "select count(*) from watched").toLongLong();
        });
    };
    for (int i = 1; i <= 3; ++i) {
        Transaction t(c);
        if (i == 2)
            sqlExecute(c, "create table unrelated (id serial primary key)");
        kept();
        kept();
        t.commit();
        EXPECT_EQ(reads, i);
    }
}

// The version table dropped while a connection is open: its next
// transaction goes on without versions, reading the table in each.
TEST(TableVersionsAbsentTest, DroppedWhileConnectedTheTablesAreReadInEveryTransaction)
{
    VersionedDatabase f;
    OVHL7_REQUIRE_VERSIONED(f);
    {
        Transaction t(f.c);
        f.keptCount();
        t.commit();
    }
    sqlExecute(f.other, "drop trigger hl7_version_watched on watched");
    sqlExecute(f.other, "drop table hl7_table_version");
    for (int i = 0; i < 2; ++i) {
        sqlExecute(f.other, "insert into watched (v) values ('c')");
        const int before = f.reads;
        Transaction t(f.c);
        EXPECT_EQ(f.keptCount(), 3 + i);
        EXPECT_EQ(f.reads - before, 1);
        sqlExecute(f.c, "insert into unrelated (v) values ('x')");
        t.commit();
    }
}

// The lock the transactions take in turn, sent with the BEGIN and the
// versions: waiting for it past the command's time-out fails the statement
// that sent it, and the connection is usable again after the rollback.
TEST(TableVersionsBeginTest, LockWaitPastTheTimeOutFailsTheStatementThatBegins)
{
    VersionedDatabase f;
    OVHL7_REQUIRE_VERSIONED(f);
    {
        Transaction holder(f.other);
        sqlExecute(f.other, "insert into unrelated (v) values ('held')");
        f.c.setCommandTimeout(1);
        Transaction t(f.c);
        try {
            sqlExecute(f.c, "insert into unrelated (v) values ('waits')");
            ADD_FAILURE() << "the insert did not wait for the lock";
        } catch (const OvError& e) {
            EXPECT_EQ(e.number(), ErrorNumbers::CommandTimeout) << e.description().toStdString();
        }
        t.rollback();
        holder.rollback();
    }
    Transaction t(f.c);
    EXPECT_EQ(f.keptCount(), 2);
    sqlExecute(f.c, "insert into unrelated (v) values ('after')");
    t.commit();
    EXPECT_EQ(sqlScalar(f.other, "select count(*) from unrelated").toInt(), 1);
}

// The reference database keeps the versions of its settings and code
// tables, and of those only.
TEST(TableVersionsReferenceTest, ReferenceDatabaseVersionsItsSettingsTables)
{
    TestDatabase db(Backend::PostgreSQL, referenceSchema());
    OVHL7_REQUIRE_DATABASE(db);
    QStringList versioned;
    for (const auto& row :
         sqlSelect(db.connection(), "select table_name from hl7_table_version").rows)
        versioned << row.value(0).toString();
    versioned.sort();
    QStringList expected;
    for (const QByteArray& t : ReferenceTables::versionedTables())
        expected << QString::fromLatin1(t);
    expected.sort();
    EXPECT_EQ(versioned.join(',').toStdString(), expected.join(',').toStdString());
    QStringList tables;
    for (const QString& t : ReferenceTables::tableNames())
        tables << t.toLower();
    for (const QString& t : expected)
        EXPECT_TRUE(tables.contains(t)) << t.toStdString();

    auto lookUpVersion = [&] {
        return sqlScalar(db.connection(),
                         "select version from hl7_table_version where table_name = ?",
                         {QStringLiteral("hl7_lookup")})
            .toLongLong();
    };
    const qlonglong before = lookUpVersion();
    sqlExecute(db.connection(), "delete from HL7_LookUp where false");
    EXPECT_NE(lookUpVersion(), before);
}

} // namespace
