// Two interfaces, each on its own port and fed by its own sender, applying
// messages to one PostgreSQL database at the same time: every message is
// applied once, each sees only its own message's import rows, and the
// client index keeps one entry per chart and hospital when both feeds send
// for the same charts at the same instant.

#include "db/Sql.h"
#include "refdb/ReferenceSchema.h"
#include "support/ProgrammeMessage.h"
#include "support/ServiceProcess.h"
#include "support/TestDatabase.h"

#include <QHash>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

using namespace ovhl7;

namespace ovhl7::test {
namespace {

constexpr int PerFeed = 1500;

// Continuing-care admissions, each a new client-index entry and stay unless
// the other feed got there first; charts K1000.. for the first feed, the
// second feed's first half for the same charts.
QList<QByteArray> feed(char name, int firstChart, QHash<QString, QString>& chartOf)
{
    QList<QByteArray> out;
    for (int i = 0; i < PerFeed; ++i) {
        ProgrammeMessage m{"A01", "GENLTC", QStringLiteral("K%1").arg(firstChart + i),
                           "202612010900"};
        m.control = QStringLiteral("%1%2").arg(QLatin1Char(name)).arg(i, 5, 10, QLatin1Char('0'));
        chartOf.insert(m.control, m.chart);
        out << m.text().toLatin1() + '\r';
    }
    return out;
}

TEST(SharedDatabaseTest, TwoFeedsOnOneDatabaseApplyEveryMessageOnce)
{
    TestDatabase db(Backend::PostgreSQL, referenceSchema());
    OVHL7_REQUIRE_DATABASE(db);
    const QString ini = QStringLiteral("Provider=PostgreSQL\r\nSQLServer=%1\r\nDatabase1=%2\r\n"
                                       "Quote=Y\r\n")
                            .arg(db.settings().Server(), db.name());
    ServiceProcess first, second;
    ASSERT_EQ(first.start(ini), "");
    ASSERT_EQ(second.start(ini), "");

    QHash<QString, QString> chartOf;
    const QList<QByteArray> a = feed('A', 1000, chartOf);
    const QList<QByteArray> b = feed('B', 1000 + PerFeed / 2, chartOf);
    QTemporaryDir work;
    QDir(work.path()).mkpath("a");
    QDir(work.path()).mkpath("b");
    auto sent = std::async(std::launch::async, [&] {
        return sendWithHl7send(first.port(), a, true, work.filePath("a"));
    });
    const SendResult fromB = sendWithHl7send(second.port(), b, true, work.filePath("b"));
    const SendResult fromA = sent.get();
    ASSERT_EQ(fromA.error, "");
    ASSERT_EQ(fromB.error, "");
    EXPECT_EQ(fromA.acks.size(), PerFeed);
    EXPECT_EQ(fromB.acks.size(), PerFeed);
    for (const SendResult* r : {&fromA, &fromB}) {
        for (const QByteArray& ack : r->acks)
            ASSERT_TRUE(ack.contains("|AA|")) << ack.toStdString();
    }
    EXPECT_TRUE(first.stop());
    EXPECT_TRUE(second.stop());

    Connection& c = db.connection();
    // One log row per message, under the chart of its own import rows.
    const ResultSet log = sqlSelect(c, "select HL7Transaction, ChartNumber, ProcessFlag "
                                       "from HL7_MessageLog");
    QHash<QString, int> rowsOf;
    for (const auto& row : log.rows) {
        const QString control = row[0].toString().section(u'|', 9, 9);
        ++rowsOf[control];
        EXPECT_EQ(row[1].toString().toStdString(), chartOf.value(control).toStdString())
            << control.toStdString();
        EXPECT_FALSE(row[2].toString().isEmpty()) << control.toStdString();
    }
    EXPECT_EQ(rowsOf.size(), 2 * PerFeed);
    for (auto it = rowsOf.cbegin(); it != rowsOf.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();

    // Every chart once in the client index and once in continuing care,
    // whichever feed admitted it.
    const int charts = PerFeed + PerFeed / 2;
    EXPECT_EQ(sqlScalar(c, "select count(*) from CM_CPI where ChartNumber like 'K%'").toInt(),
              charts);
    EXPECT_EQ(sqlScalar(c, "select count(distinct ChartNumber) from CM_CPI "
                           "where ChartNumber like 'K%'")
                  .toInt(),
              charts);
    EXPECT_EQ(sqlScalar(c, "select count(*) from CC_Admission where ChartNumber like 'K%'").toInt(),
              charts);
    EXPECT_EQ(sqlScalar(c, "select count(*) from HL7_MessageLog where coalesce(HL7Notes, '') "
                           "|| coalesce(ProcessNotes, '') like '%already admitted%'")
                  .toInt(),
              PerFeed / 2);
}

} // namespace
} // namespace ovhl7::test
