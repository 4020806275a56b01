// The write-ahead log of an SQLite connection is copied back into the
// database file by a thread of the connection's own while the connection is
// open, rather than in the commit that filled it.

#include "db/WalCheckpointer.h"

#include "db/Connection.h"
#include "db/Sql.h"
#include "db/vdb.h"
#include "support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::TestDatabase;

namespace {

QString databaseFile(Connection& c)
{
    return sqlScalar(c, "select file from pragma_database_list where name = 'main'").toString();
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

// A commit of more pages than CheckpointPages.
void writeManyPages(Connection& c, int rows)
{
    sqlExecute(c,
               "insert into t (data) select randomblob(4000) from (with recursive n(x) as "
               "(select 1 union all select x + 1 from n where x < ?) select x from n)",
               {rows});
}

// An SQLite database with a table of blobs, t, and the name of its file.
class WalCheckpointerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OVHL7_REQUIRE_DATABASE(db);
        file = databaseFile(db.connection());
        sqlExecute(db.connection(), "create table t (id integer primary key, data blob)");
    }

    TestDatabase db{Backend::SQLite};
    QString file;
};

TEST_F(WalCheckpointerTest, AFullLogIsCopiedIntoTheFileWhileTheConnectionStaysOpen)
{
    Connection& c = db.connection();
    ASSERT_EQ(sqlScalar(c, "pragma journal_mode").toString(), "wal");
    const qint64 before = fileSize(file);

    writeManyPages(c, WalCheckpointer::CheckpointPages + 100);
    QDeadlineTimer deadline(20000);
    while (fileSize(file) < before + qint64(WalCheckpointer::CheckpointPages) * 4000 &&
           !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_GE(fileSize(file), before + qint64(WalCheckpointer::CheckpointPages) * 4000)
        << "the pages reached the database file";

    // The log starts again from its beginning once it has been copied: many
    // more full logs leave it no larger than a few of them.
    for (int i = 0; i < 6; ++i) {
        writeManyPages(c, WalCheckpointer::CheckpointPages / 2);
        QThread::msleep(50);
    }
    EXPECT_EQ(sqlScalar(c, "select count(*) from t").toInt(),
              WalCheckpointer::CheckpointPages + 100 + 6 * (WalCheckpointer::CheckpointPages / 2));
    EXPECT_LT(fileSize(file + "-wal"), qint64(WalCheckpointer::CheckpointPages) * 4096 * 4);
}

// A sender that never pauses: the commits follow one another while the
// thread copies, so the log is never found copied whole at the start of a
// write. The commit that finds it past LogLimitPages copies the rest itself,
// and the log file stays near that size instead of growing with the stream.
TEST_F(WalCheckpointerTest, AnUnbrokenStreamOfCommitsKeepsTheLogBounded)
{
    Connection& c = db.connection();
    const int commits = 3 * WalCheckpointer::LogLimitPages / 2; // two pages each
    for (int i = 0; i < commits; ++i)
        writeManyPages(c, 2);
    EXPECT_EQ(sqlScalar(c, "select count(*) from t").toInt(), 2 * commits);
    EXPECT_LT(fileSize(file + "-wal"), qint64(WalCheckpointer::LogLimitPages) * 4120 * 3 / 2)
        << "the log started again during the stream";
}

TEST_F(WalCheckpointerTest, EverythingCommittedIsThereAfterTheConnectionClosed)
{
    Connection& c = db.connection();
    writeManyPages(c, WalCheckpointer::CheckpointPages + 10);
    sqlExecute(c, "insert into t (data) values (?)", {QByteArray("last")});
    c.close(); // waits for a checkpoint that may be running

    Connection again;
    vdb settings = db.settings();
    ASSERT_TRUE(settings.Connected(again)) << settings.lastError().toStdString();
    EXPECT_EQ(databaseFile(again), file);
    EXPECT_EQ(sqlScalar(again, "select count(*) from t").toInt(),
              WalCheckpointer::CheckpointPages + 11);
}

} // namespace
