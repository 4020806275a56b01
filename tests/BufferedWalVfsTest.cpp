// The SQLite file system that collects a commit's log frames
// (db/BufferedWalVfs.h), as every SQLite connection uses it: what one
// connection commits is in the file for another connection, which reads the
// file itself; a transaction larger than its cache reads back and rewrites
// frames it has not synced yet; and frames that cannot be written fail the
// commit instead of being reported as committed.

#include "db/OvError.h"
#include "db/Sql.h"
#include "db/Transaction.h"
#include "support/TestDatabase.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace ovhl7;
using ovhl7::test::TestDatabase;

namespace {

class BufferedWalVfsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OVHL7_REQUIRE_DATABASE(db);
        sqlExecute(writer(), "create table t (id integer primary key, v text)");
        vdb settings = db.settings();
        ASSERT_TRUE(settings.Connected(reader)) << settings.lastError().toStdString();
    }

    Connection& writer() { return db.connection(); }
    QString read(const QString& sql) { return sqlScalar(reader, sql).toString(); }

    TestDatabase db{Backend::SQLite};
    Connection reader;
};

TEST_F(BufferedWalVfsTest, EachCommitIsInTheFileForAnotherConnection)
{
    for (int i = 1; i <= 20; ++i) {
        const QString row = QStringLiteral("row %1").arg(i);
        sqlExecute(writer(), "insert into t (v) values (printf('%-3000s', ?))", {row});
        EXPECT_EQ(read("select count(*) from t"), QString::number(i));
        EXPECT_EQ(read("select rtrim(v) from t order by id desc limit 1"), row);
        ASSERT_EQ(read("pragma integrity_check"), "ok") << "after commit " << i;
    }
}

// 2 MB in one transaction through a cache of 20 pages: frames go to the log
// before the commit, are read back, rewritten in place and written in
// several pieces.
TEST_F(BufferedWalVfsTest, ATransactionLargerThanItsCacheReadsBackAndRewritesItsFrames)
{
    sqlExecute(writer(), "pragma cache_size = 20");
    Transaction t(writer());
    sqlExecute(writer(), "with recursive n(x) as (select 1 union all select x + 1 from n "
                         "where x < 5000) insert into t (v) select printf('%0400d', x) from n");
    sqlExecute(writer(), "update t set v = 'x' || v where id % 2 = 0");
    EXPECT_EQ(sqlScalar(writer(), "select sum(length(v)) from t").toLongLong(), 5000 * 400 + 2500);
    t.commit();

    EXPECT_EQ(read("select count(*) || ' ' || sum(length(v)) from t"), "5000 2002500");
    EXPECT_EQ(read("select v from t where id = 4000"), "x" + QString(396, '0') + "4000");
    EXPECT_EQ(read("pragma integrity_check"), "ok");
}

// Writes beyond a file-size limit are refused (EFBIG): the commit that
// needed them fails, nothing of it is seen, and the connection goes on.
TEST_F(BufferedWalVfsTest, FramesThatCannotBeWrittenFailTheCommit)
{
    sqlExecute(writer(), "insert into t (v) values ('kept')");
    struct rlimit before
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString refusal;
    try {
        sqlExecute(writer(), "with recursive n(x) as (select 1 union all select x + 1 from n "
                             "where x < 200) insert into t (v) select zeroblob(4000) from n");
    } catch (const OvError& e) {
        refusal = e.description();
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(refusal.isEmpty()) << "a commit whose frames were not written was reported done";
    EXPECT_EQ(read("select count(*) from t"), "1");
    EXPECT_EQ(sqlScalar(writer(), "select count(*) from t").toInt(), 1);
    sqlExecute(writer(), "insert into t (v) values ('after')");
    EXPECT_EQ(read("select group_concat(v, ',') from t"), "kept,after");
    EXPECT_EQ(read("pragma integrity_check"), "ok");
}

} // namespace
