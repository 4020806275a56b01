/*
 * Exercises Recordset two ways: over a real table on each backend, and over rows held in memory.
 * The fixture builds a fresh TestDatabase for each test from the layer test schema. items() opens
 * an updatable recordset on one chart's rows, and stored() reads the same table with plain SQL, so
 * each check sees what reached the database rather than the recordset's own copy. errorNumber
 * reduces a thrown OvError to its number, so tests compare error codes directly.
 */
#include "db/Recordset.h"

#include "db/OvError.h"
#include "db/Sql.h"
#include "support/LayerTestSchema.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::TestDatabase;

namespace {

// Runs f and returns the number of the OvError it throws, or 0 when it returns normally; any other
// exception passes through to the test.
long errorNumber(const std::function<void()>& f)
{
    try {
        f();
    } catch (const OvError& e) {
        return e.number();
    }
    return 0;
}

// Updatable recordsets over one table, on each backend.
class RecordsetTest : public ::testing::TestWithParam<Backend>
{
  protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam(), test::layerTestSchema());
        OVHL7_REQUIRE_DATABASE(*db);
    }
    Connection& conn() { return db->connection(); }
    // Binding the chart as a parameter lets quoted values through unchanged, and ordering by id
    // keeps rows in insertion order, which the index-based checks rely on.
    Recordset items(const QString& chart)
    {
        // The table named as a site writes it; the engines fold the case.
        return Recordset::query(conn(), "select * from Test_Items where chart = ? order by id",
                                {chart}, "Test_Items");
    }
    // Columns come back as name then amount, so rows[i][0] is the name and rows[i][1] the amount.
    ResultSet stored(const QString& chart)
    {
        return sqlSelect(conn(), "select name, amount from test_items where chart = ? order by id",
                         {chart});
    }

    std::unique_ptr<TestDatabase> db;
};

TEST_P(RecordsetTest, AddUpdateDeleteAndFilter)
{
    Recordset rs = items("C1");
    EXPECT_TRUE(rs.eof());

    rs.AddNew();
    rs.setField("CHART", "C1");
    rs.setField("Name", "first");
    rs.setField("amount", "42"); // text into a number column, converted by the database
    rs.Update();
    const int firstId = rs.field("ID").toInt();
    EXPECT_GT(firstId, 0) << "the key the database assigned is read back";

    rs.AddNew();
    rs.setField("chart", "C1");
    rs.setField("name", "second");
    rs.MoveFirst(); // leaving the new row saves it
    EXPECT_EQ(rs.RecordCount(), 2);
    {
        const ResultSet s = stored("C1");
        ASSERT_EQ(s.rows.size(), 2);
        EXPECT_EQ(s.rows[0][1].toInt(), 42);
        EXPECT_EQ(s.rows[1][0].toString(), "second");
        // The amount of the second row was never set, so it is stored as null.
        EXPECT_TRUE(s.rows[1][1].isNull());
    }

    // The filter text is upper case yet matches the stored "first", so comparison ignores case, as
    // the in-memory cases also show.
    rs.Filter("name='FIRST'");
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.field("id").toInt(), firstId);
    rs.setField("amount", 7);
    rs.setField("name", QVariant()); // null
    rs.Update();

    // "= null" selects the row whose amount is null, so only "second" matches.
    rs.Filter("name = 'second' and amount = null");
    ASSERT_EQ(rs.RecordCount(), 1);
    rs.Delete();
    EXPECT_EQ(rs.RecordCount(), 0);

    // Clearing the filter shows every remaining row: one, since "second" was deleted, holding the
    // null name and amount 7 from the edits above.
    rs.Filter("");
    EXPECT_EQ(rs.RecordCount(), 1);
    const ResultSet s = stored("C1");
    ASSERT_EQ(s.rows.size(), 1);
    EXPECT_TRUE(s.rows[0][0].isNull());
    EXPECT_EQ(s.rows[0][1].toInt(), 7);
}

TEST_P(RecordsetTest, ValuesWithQuotesAreStoredAsTheyAre)
{
    const QString chart = "O'Br'--";
    Recordset rs = items(chart);
    rs.AddNew();
    rs.setField("chart", chart);
    rs.setField("name", "it's; drop table test_items");
    rs.Update();
    Recordset again = items(chart);
    ASSERT_EQ(again.RecordCount(), 1);
    EXPECT_EQ(again.field("name").toString(), "it's; drop table test_items");
    // Inside a filter literal a doubled quote stands for one quote, so this matches the stored
    // chart exactly.
    again.Filter("chart='O''Br''--'");
    EXPECT_EQ(again.RecordCount(), 1);
}

TEST_P(RecordsetTest, SavingARowThatVanishedFails)
{
    sqlExecute(conn(), "insert into test_items (chart, name) values (?, ?)", {"C1", "a"});
    Recordset rs = items("C1");
    ASSERT_EQ(rs.RecordCount(), 1);
    sqlExecute(conn(), "delete from test_items");
    rs.setField("name", "b");
    // Updating a row that another statement deleted raises RowNotFound rather than passing
    // silently.
    EXPECT_EQ(errorNumber([&] { rs.Update(); }), ErrorNumbers::RowNotFound);
}

TEST_P(RecordsetTest, CancelUpdateRestoresTheRow)
{
    sqlExecute(conn(), "insert into test_items (chart, name) values (?, ?)", {"C1", "a"});
    Recordset rs = items("C1");
    rs.setField("name", "b");
    rs.CancelUpdate();
    EXPECT_EQ(rs.field("name").toString(), "a");
    // Moving would save pending edits; the stored "a" shows that CancelUpdate dropped them
    // instead.
    rs.MoveFirst();
    EXPECT_EQ(stored("C1").rows[0][0].toString(), "a");
}

TEST_P(RecordsetTest, UnknownColumnIsARunTimeError)
{
    sqlExecute(conn(), "insert into test_items (chart, name) values (?, ?)", {"C1", "a"});
    Recordset rs = items("C1");
    EXPECT_EQ(errorNumber([&] { rs.field("name; drop table test_items"); }),
              ErrorNumbers::ItemNotFound);
    EXPECT_EQ(errorNumber([&] { rs.setField("nosuch", 1); }), ErrorNumbers::ItemNotFound);
    // Unknown names fail on read, write or filter, and the recordset is left usable with no row
    // written.
    EXPECT_EQ(errorNumber([&] { rs.Filter("nosuch='x'"); }), ErrorNumbers::BadArguments);
    rs.MoveFirst();
    EXPECT_EQ(rs.field("name").toString(), "a") << "the recordset is still usable";
    EXPECT_EQ(stored("C1").rows.size(), 1);
}

TEST_P(RecordsetTest, ReadOnlyAndEndOfRows)
{
    // Without a table name the recordset is read-only; on an empty result, reading or moving has
    // no current record.
    Recordset ro = Recordset::query(conn(), "select * from test_items");
    EXPECT_TRUE(ro.eof());
    EXPECT_EQ(errorNumber([&] { ro.field("chart"); }), ErrorNumbers::NoCurrentRecord);
    EXPECT_EQ(errorNumber([&] { ro.MoveNext(); }), ErrorNumbers::NoCurrentRecord);
    EXPECT_EQ(errorNumber([&] { ro.AddNew(); }), ErrorNumbers::NotUpdatable);
    ro.Close();
    EXPECT_EQ(errorNumber([&] { ro.eof(); }), ErrorNumbers::ObjectClosed);

    // Only a plain name (or schema.name) can stand in the statements of a save.
    for (const char* bad : {"test_items; --", "1items", "test items", "a.b.c", "a.", ".a",
                            "items\n", "\"items\"", "itéms"})
        EXPECT_EQ(errorNumber([&] { Recordset::query(conn(), "select 1", {}, bad); }),
                  ErrorNumbers::BadArguments)
            << bad;
    // Plain names may mix case, begin with an underscore and hold digits after the first
    // character.
    for (const char* plain : {"test_items", "_Items2"})
        EXPECT_NO_THROW(Recordset::query(conn(), "select * from test_items", {}, plain)) << plain;
}

TEST_P(RecordsetTest, TableWithoutKeyCannotBeSaved)
{
    Recordset rs = Recordset::query(conn(), "select * from map_to_table", {}, "map_to_table");
    rs.AddNew();
    rs.setField("MapToTable", "AB_Diagnosis");
    // Saving into this table fails with ProviderFailure at Update, not when the recordset is
    // opened or the field is set.
    EXPECT_EQ(errorNumber([&] { rs.Update(); }), ErrorNumbers::ProviderFailure);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordsetTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL,
                                           Backend::SqlServer),
                         test::backendParamName);

// Filters over rows held in memory: the forms that handlers use, and
// expressions that must be refused rather than guessed at.
TEST(RecordsetFilterTest, SelectsTheMatchingRows)
{
    ResultSet rows;
    rows.columns = {"Name", "Amount", "MapToField"};
    // Row 3 holds its amount as the text "5", and row 2 holds a null amount and a field value
    // containing " and ".
    rows.rows = {{"A1", 5, "ServiceNursingArea"},
                 {"a1", 7, "ProviderNumber"},
                 {"O'Brien", QVariant(), "x and y"},
                 {"B2", "5", QVariant()}};
    struct Case
    {
        const char* filter;
        QVector<int> rows;
    };
    // Worked examples: "Amount=5" and "Amount=5.0" both pick rows 0 and 3, so numbers compare by
    // value even against the text "5"; "amount <> null" drops only row 2; 'x and y' in quotes is
    // one value, not a conjunction; [Name] in brackets names the column.
    const Case cases[] = {
        {"", {0, 1, 2, 3}},
        {"Name='A1'", {0, 1}},
        {"name = 'a1' and amount = 7", {1}},
        {"NAME='A1' AND Amount=5", {0}},
        {"Amount=5", {0, 3}},
        {"Amount=5.0", {0, 3}},
        {"amount>5", {1}},
        {"amount<>5", {1}},
        {"amount=null", {2}},
        {"amount <> null", {0, 1, 3}},
        {"Name='O''Brien'", {2}},
        {"MapToField = 'x and y'", {2}},
        {"MapToField = 'ServiceNursingArea'", {0}},
        {"[Name]='B2'", {3}},
        {"Name='none'", {}},
    };
    for (const Case& c : cases) {
        // A fresh recordset for each case keeps one filter from narrowing the next.
        Recordset rs(rows);
        rs.Filter(c.filter);
        QVector<int> seen;
        // Each visited row is mapped back to its index through all three fields, so both the set
        // of matches and their order are checked.
        for (; !rs.eof(); rs.MoveNext())
            seen << rows.rows.indexOf(
                {rs.field("Name"), rs.field("Amount"), rs.field("MapToField")});
        EXPECT_EQ(seen, c.rows) << c.filter;
        EXPECT_EQ(rs.RecordCount(), c.rows.size()) << c.filter;
    }
}

TEST(RecordsetFilterTest, RefusesWhatItCannotRead)
{
    ResultSet rows;
    rows.columns = {"Name", "Amount"};
    rows.rows = {{"A1", 5}};
    // One refused form each: a bare name, a missing value, an unclosed quote, an unknown column,
    // "or", a trailing "and", an ordering against null, a non-number against Amount, a missing
    // name and a doubled "=".
    for (const char* bad : {"Name", "Name=", "Name='A1", "Nosuch=1", "Name='A1' or Amount=5",
                            "Name='A1' and", "Amount>null", "Amount=five", "=5", "Name=='A1'"}) {
        Recordset rs(rows);
        EXPECT_EQ(errorNumber([&] { rs.Filter(bad); }), ErrorNumbers::BadArguments) << bad;
    }
}

} // namespace
