// Values a connection keeps from its tables (db/Cached.h) on SQLite: a kept
// value is given again while its tables are unchanged, and read afresh after
// anything that may have changed them, whoever did it.

#include "db/Cached.h"
#include "db/Sql.h"
#include "db/Transaction.h"
#include "support/CaseNames.h"
#include "support/TestDatabase.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::TestDatabase;

namespace {

struct CacheCase
{
    const char* name;
    // Runs before the last read of the kept count of rows of `watched`; other
    // is a second connection to the same file, keep() reads the kept count.
    std::function<void(Connection& c, Connection& other, const std::function<void()>& keep)> change;
    bool readsAgain;
};
using ovhl7::test::PrintTo;

class TableCacheTest : public ::testing::TestWithParam<CacheCase>
{
  protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(Backend::SQLite);
        OVHL7_REQUIRE_DATABASE(*db);
        sqlExecute(conn(), "create table watched (id integer primary key, v text)");
        sqlExecute(conn(), "create table unrelated (id integer primary key, v text)");
        sqlExecute(conn(), "insert into watched (v) values ('a'), ('b')");
        vdb settings = db->settings();
        ASSERT_TRUE(settings.Connected(other)) << settings.lastError().toStdString();
    }
    Connection& conn() { return db->connection(); }

    // The number of rows of watched, kept by the connection; reads counts
    // the times it was really read.
    qlonglong keptCount()
    {
        return cached<qlonglong>(conn(), "count", {"watched"}, [&] {
            ++reads;
            return sqlScalar(conn(), "select count(*) from watched").toLongLong();
        });
    }

    std::unique_ptr<TestDatabase> db;
    Connection other;
    int reads = 0;
};

TEST_P(TableCacheTest, KeptValueFollowsTheTable)
{
    const CacheCase& c = GetParam();
    keptCount();
    ASSERT_EQ(keptCount(), 2);
    ASSERT_EQ(reads, 1) << "a second read of unchanged tables is kept";

    c.change(conn(), other, [this] { keptCount(); });
    const int before = reads;
    const qlonglong afterChange = keptCount();
    EXPECT_EQ(reads - before, c.readsAgain ? 1 : 0);
    // Whatever was kept or read, it is what the table holds now.
    EXPECT_EQ(afterChange, sqlScalar(conn(), "select count(*) from watched").toLongLong());
}

const CacheCase cacheCases[] = {
    {"OtherTableWritten",
     [](Connection& c, Connection&, auto&) {
         sqlExecute(c, "insert into unrelated (v) values ('x')");
     },
     false},
    {"TableRead", [](Connection& c, Connection&, auto&) { sqlSelect(c, "select * from watched"); },
     false},
    {"RowInserted",
     [](Connection& c, Connection&, auto&) {
         sqlExecute(c, "insert into watched (v) values ('c')");
     },
     true},
    {"AllRowsDeleted",
     [](Connection& c, Connection&, auto&) { sqlExecute(c, "delete from watched"); }, true},
    {"WrittenByOtherConnection",
     [](Connection&, Connection& o, auto&) {
         sqlExecute(o, "insert into watched (v) values ('c')");
     },
     true},
    {"WrittenByTrigger",
     [](Connection& c, Connection&, const std::function<void()>& keep) {
         sqlExecute(c, "create trigger copy after insert on unrelated begin "
                       "insert into watched (v) values (new.v); end");
         keep(); // read again after the schema changed: only the insert is left
         sqlExecute(c, "insert into unrelated (v) values ('x')");
     },
     true},
    {"TableRecreated",
     [](Connection& c, Connection&, auto&) {
         sqlExecute(c, "drop table watched");
         sqlExecute(c, "create table watched (id integer primary key, v text)");
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Changes, TableCacheTest, ::testing::ValuesIn(cacheCases),
                         ovhl7::test::CaseName());

// A value read inside a transaction that is then rolled back is not given
// again: it held rows that no longer exist.
TEST(TableCacheRollbackTest, ValueReadInsideAnUndoneTransactionIsDropped)
{
    TestDatabase db(Backend::SQLite);
    OVHL7_REQUIRE_DATABASE(db);
    Connection& c = db.connection();
    sqlExecute(c, "create table watched (id integer primary key, v text)");
    auto kept = [&] {
        return cached<qlonglong>(c, "count", {"watched"}, [&] {
            return sqlScalar(c, "select count(*) from watched").toLongLong();
        });
    };
    {
        Transaction t(c);
        sqlExecute(c, "insert into watched (v) values ('a')");
        EXPECT_EQ(kept(), 1);
        t.rollback();
    }
    EXPECT_EQ(kept(), 0);
}

// A write transaction asks for the data version once: no other connection
// can commit while it lasts. A commit made before it began is seen inside
// it, and one made after it ended is seen after it.
TEST(TableCacheWriteTransactionTest, CommitsOfOthersAroundItAreSeen)
{
    TestDatabase db(Backend::SQLite);
    OVHL7_REQUIRE_DATABASE(db);
    Connection& c = db.connection();
    sqlExecute(c, "create table watched (id integer primary key, v text)");
    Connection other;
    vdb settings = db.settings();
    ASSERT_TRUE(settings.Connected(other)) << settings.lastError().toStdString();
    auto kept = [&] {
        return cached<qlonglong>(c, "count", {"watched"}, [&] {
            return sqlScalar(c, "select count(*) from watched").toLongLong();
        });
    };
    EXPECT_EQ(kept(), 0);
    for (qlonglong rows = 1; rows <= 2; ++rows) {
        sqlExecute(other, "insert into watched (v) values ('a')");
        Transaction t(c);
        EXPECT_EQ(kept(), rows);
        EXPECT_EQ(kept(), rows);
        t.commit();
    }
    sqlExecute(other, "insert into watched (v) values ('a')");
    EXPECT_EQ(kept(), 3);
}

} // namespace

namespace {

// On a database server another session's commit is seen by the next
// statement, so a value is kept only within one transaction of the
// connection, and only while the statements of that transaction write other
// tables.
TEST(TableCacheServerTest, KeptWithinATransactionUntilItWritesTheTable)
{
    TestDatabase db(Backend::PostgreSQL);
    OVHL7_REQUIRE_DATABASE(db);
    Connection& c = db.connection();
    sqlExecute(c, "create table watched (id serial primary key, v text)");
    sqlExecute(c, "create table unrelated (id serial primary key, v text)");
    sqlExecute(c, "insert into watched (v) values ('a'), ('b')");
    int reads = 0;
    auto kept = [&] {
        return cached<qlonglong>(c, "count", {"watched"}, [&] {
            ++reads;
            return sqlScalar(c, "select count(*) from watched").toLongLong();
        });
    };
    kept();
    kept();
    EXPECT_EQ(reads, 2) << "outside a transaction every call reads";

    Transaction t(c);
    kept();
    EXPECT_EQ(kept(), 2);
    EXPECT_EQ(reads, 3);
    sqlExecute(c, "insert into unrelated (v) values ('x')");
    kept();
    EXPECT_EQ(reads, 3);
    const struct
    {
        const char* sql;
        qlonglong count;
    } writes[] = {
        {"insert into watched (v) values ('c')", 3},
        {"update public.watched set v = 'z'", 3},
        {"DELETE FROM \"watched\" where id = 1", 2},
    };
    for (const auto& w : writes) {
        sqlExecute(c, w.sql);
        const int before = reads;
        EXPECT_EQ(kept(), w.count) << w.sql;
        EXPECT_EQ(reads, before + 1) << w.sql;
    }
    t.commit();
    kept();
    EXPECT_EQ(reads, 7);
}

} // namespace
