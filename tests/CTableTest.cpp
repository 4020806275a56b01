/*
 * Tests loading the list of map-to-table names on SQLite and PostgreSQL. SetUp builds a fresh
 * database with the layer test schema and connects the table to it. Each test inserts rows into
 * map_to_table, calls LoadData with the program folder's context, and reads the list back through
 * MoveFirst, eof and MoveNext. A failed load is expected in the context's CriticalText rather than
 * as an exception, and it must also empty the list.
 */
#include "common/CTable.h"

#include "db/OvError.h"
#include "db/Sql.h"
#include "support/LayerTestSchema.h"
#include "support/ProgramFolder.h"
#include "support/TestDatabase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::TestDatabase;

namespace {

class CTableTest : public ::testing::TestWithParam<Backend>
{
  protected:
    void SetUp() override
    {
        // The backend is the test parameter, so the database can only be built once GetParam is
        // available; the unique_ptr allows that.
        db = std::make_unique<TestDatabase>(GetParam(), test::layerTestSchema());
        OVHL7_REQUIRE_DATABASE(*db);
        table.DB_Connect(db->connection());
    }
    // Collects Data() of every row from the first to eof, in the table's own order.
    QStringList walk()
    {
        QStringList names;
        for (table.MoveFirst(); !table.eof(); table.MoveNext())
            names << table.Data();
        return names;
    }

    std::unique_ptr<TestDatabase> db;
    test::ProgramFolder folder;
    CTable table;
};

TEST_P(CTableTest, NoRowsGiveAnEmptyList)
{
    table.LoadData(folder.ctx);
    EXPECT_EQ(table.count(), 0);
    EXPECT_TRUE(table.eof());
    EXPECT_TRUE(folder.ctx.CriticalText.isEmpty());
    // Data() with no current row throws OvError; it does not return an empty name.
    EXPECT_THROW(table.Data(), OvError);
}

TEST_P(CTableTest, NamesAreUpperCased)
{
    for (const char* t : {"ab_Diagnosis", "AB_Main", "cm_cpi"})
        sqlExecute(db->connection(), "insert into map_to_table (MapToTable) values (?)", {t});
    table.LoadData(folder.ctx);
    EXPECT_EQ(table.count(), 3);
    EXPECT_THAT(walk(), ::testing::UnorderedElementsAre("AB_DIAGNOSIS", "AB_MAIN", "CM_CPI"));
}

TEST_P(CTableTest, FailureIsReportedAsGetMapToTable)
{
    for (const char* t : {"ab_Diagnosis"})
        sqlExecute(db->connection(), "insert into map_to_table (MapToTable) values (?)", {t});
    table.LoadData(folder.ctx);
    ASSERT_EQ(table.count(), 1);

    // Reconnecting to a database without the procedure and loading again shows that a failed load
    // also drops the names loaded before.
    TestDatabase bare(GetParam()); // no procedures at all
    OVHL7_REQUIRE_DATABASE(bare);
    table.DB_Connect(bare.connection());
    table.LoadData(folder.ctx);
    EXPECT_EQ(folder.ctx.CriticalText, "Critical Error: GetMapToTable -- Could not find stored "
                                       "procedure 'HL7_GetMapToTable'.");
    EXPECT_EQ(table.count(), 0) << "the previous list is gone";
    EXPECT_TRUE(table.eof());
}

INSTANTIATE_TEST_SUITE_P(Backends, CTableTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         test::backendParamName);

} // namespace
