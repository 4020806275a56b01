/*
 * Checks writeImportRows, which puts ImportRow values into hl7_tempimport, once on SQLite and once
 * on PostgreSQL through a TestDatabase built from the layer test schema. Each test writes rows and
 * collects the refused ones through the callback. It then compares the results with stored(),
 * which reads the table back in id order. The tests cover text kept exactly, refused rows reported
 * in input order while the rest are written, long inputs, a missing table, and when
 * knownImportRows may stand for what the table holds.
 */
#include "common/ImportTable.h"

#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/Transaction.h"
#include "support/ImportRowPrinter.h"
#include "support/LayerTestSchema.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::TestDatabase;

namespace {

class ImportTableTest : public ::testing::TestWithParam<Backend>
{
  protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam(), test::layerTestSchema());
        OVHL7_REQUIRE_DATABASE(*db);
    }
    QVector<ImportRow> stored()
    {
        // The columns are listed in the order of ImportRow's fields so each row can be rebuilt by
        // position, and ordering by id makes the result follow insertion order, which the order
        // checks rely on.
        const ResultSet rs = sqlSelect(
            db->connection(), "select Occurrence, segmentid, Sequence, Data, "
                              "Sub_Sequence, Tri_Sequence from hl7_tempimport order by id");
        QVector<ImportRow> rows;
        for (const auto& r : rs.rows)
            rows.append({qint16(r[0].toInt()), r[1].toString(), qint16(r[2].toInt()),
                         r[3].toString(), qint16(r[4].toInt()), qint16(r[5].toInt())});
        return rows;
    }
    std::unique_ptr<TestDatabase> db;
};

TEST_P(ImportTableTest, RowsAreStoredAsGiven)
{
    // Data holds quotes, backslash escapes, a non-ASCII letter, braces, commas, the literal text
    // NULL and texts of 4000 and 100000 characters; each must come back unchanged, so any quoting,
    // escaping or length limit in the write shows up here.
    const QVector<ImportRow> rows = {
        {1, "MSH", 1, "|", 1, 0},
        {1, "PID", 3, "O'Brien^\\T\\^é \"q\" {a,b}", 2, 1},
        {2, "DG1", 3, "", 1, 0},
        {3, "DG1", 4, "NULL", 1, 0},
        {1, "NTE", 3, QString(4000, QLatin1Char('x')), 1, 0},
        {1, "OBX", 5, QString(100000, QLatin1Char('y')), 1, 0}, // a long report, kept whole
    };
    int failures = 0;
    writeImportRows(db->connection(), rows, [&](const ImportRow&, const OvError&) { ++failures; });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(stored(), rows);
}

TEST_P(ImportTableTest, RefusedRowsAreReportedAndTheOthersWritten)
{
    const ImportRow refused{1, QString(), 2, "no segment id", 1, 0}; // segmentid is not null
    const ImportRow alsoRefused{1, QString(), 3, "neither", 1, 0};
    // Refused rows sit between accepted ones, so the callback order and the stored rows 0, 2 and 4
    // show that a refusal neither stops nor reorders the rest.
    const QVector<ImportRow> rows = {
        {1, "MSH", 9, "ADT^A01", 1, 0}, alsoRefused, {1, "PID", 3, "123", 1, 0}, refused,
        {1, "PV1", 2, "I", 1, 0},
    };
    QVector<ImportRow> failed;
    QVector<long> numbers;
    writeImportRows(db->connection(), rows, [&](const ImportRow& r, const OvError& e) {
        failed << r;
        numbers << e.number();
    });
    EXPECT_EQ(failed, (QVector<ImportRow>{alsoRefused, refused}));
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0], ErrorNumbers::CommandFailed);
    EXPECT_EQ(stored(), (QVector<ImportRow>{rows[0], rows[2], rows[4]}));
}

// A long message goes in by several statements: every row lands once, in
// order, whichever statement holds a refused row.
TEST_P(ImportTableTest, LongMessageKeepsItsOrderAroundRefusedRows)
{
    QVector<ImportRow> rows;
    for (int i = 0; i < 101; ++i)
        rows.append({qint16(i + 1), "OBX", 5, QStringLiteral("value %1").arg(i), 1, 0});
    for (int i : {0, 63, 64, 99, 100}) // at the edges of the statements
        rows[i].segmentid = QString(); // segmentid is not null
    QVector<ImportRow> failed;
    writeImportRows(db->connection(), rows,
                    [&](const ImportRow& r, const OvError&) { failed << r; });

    QVector<ImportRow> expectedFailed;
    QVector<ImportRow> expectedStored;
    for (const ImportRow& r : rows)
        (r.segmentid.isNull() ? expectedFailed : expectedStored) << r;
    EXPECT_EQ(failed, expectedFailed);
    EXPECT_EQ(stored(), expectedStored);
}

TEST_P(ImportTableTest, WithoutTheTableNothingIsWritten)
{
    sqlExecute(db->connection(), "drop table hl7_tempimport");
    // With the table gone, the failure comes out as a thrown OvError, and no callback is given.
    EXPECT_THROW(writeImportRows(db->connection(), {{1, "MSH", 1, "|", 1, 0}}, {}), OvError);
}

// The rows kept after a write stand for the table only while they are
// exactly what it holds: from a clear this connection noted, through writes
// without a refused row, up to any other write of the table.
TEST_P(ImportTableTest, KnownRowsAreWhatTheTableHolds)
{
    Connection& c = db->connection();
    Transaction message(c); // a server's stamps hold within a transaction
    const QVector<ImportRow> first = {{1, "MSH", 8, "ADT^A01", 1, 0}, {1, "PID", 5, "", 2, 1}};
    const QVector<ImportRow> second = {{2, "NTE", 3, "note", 1, 0}};

    writeImportRows(c, first, {});
    // Rows written without a noted clear on this connection first give no known rows.
    EXPECT_FALSE(knownImportRows(c)) << "rows of before the write are not known";

    sqlExecute(c, "delete from hl7_tempimport");
    // Once the delete is noted, the known rows start as an empty list, and the two writes below
    // must add up to exactly what stored() reads back.
    noteImportRowsCleared(c);
    ASSERT_TRUE(knownImportRows(c));
    EXPECT_TRUE(knownImportRows(c)->isEmpty());
    writeImportRows(c, first, {});
    writeImportRows(c, second, {});
    ASSERT_TRUE(knownImportRows(c));
    EXPECT_EQ(*knownImportRows(c), stored());

    // Changing the table outside writeImportRows must drop the known rows.
    sqlExecute(c, "update hl7_tempimport set Data = 'changed' where segmentid = 'NTE'");
    EXPECT_FALSE(knownImportRows(c)) << "another write of the table";

    sqlExecute(c, "delete from hl7_tempimport");
    noteImportRowsCleared(c);
    // The row with a null segmentid is refused while the NTE row is stored, and that single
    // refusal leaves the rows unknown.
    writeImportRows(c, {{1, QString(), 2, "refused", 1, 0}, second[0]}, {});
    EXPECT_FALSE(knownImportRows(c)) << "a refused row";
    message.commit();
}

INSTANTIATE_TEST_SUITE_P(Backends, ImportTableTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         test::backendParamName);

} // namespace
