/*
 * Tests stored-procedure calls through Command on SQLite, PostgreSQL and SQL Server against the
 * procedures of the layer test schema. SetUp makes a fresh database per test. echo builds a
 * Test_Echo call, and addItem inserts one row through Test_AddItem. The tests cover outputs read
 * by position, cutting to size, nulls, error numbers, time-outs, rollback of failed and nested
 * calls, result sets and closed connections. Tests outside the fixture check the T-SQL spellings
 * of the dialect helpers, PostgreSQL's transaction handling for reading procedures, and
 * guardBlocks on the message context.
 */
#include "db/Command.h"

#include "common/MessageContext.h"
#include "db/OvError.h"
#include "db/Sql.h"
#include "db/SqlDialect.h"
#include "support/LayerTestSchema.h"
#include "support/ProgramFolder.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::TestDatabase;

namespace {

// Stored-procedure calls on each backend, against small procedures that run
// real SQL: registered ones on the embedded backends, the server's own
// through ODBC.
class CommandTest : public ::testing::TestWithParam<Backend>
{
  protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam(), test::layerTestSchema());
        OVHL7_REQUIRE_DATABASE(*db);
    }
    Connection& conn() { return db->connection(); }
    int items() { return sqlScalar(conn(), "select count(*) from test_items").toInt(); }

    // The append order fixes the positions: 0 Name, 1 Number, 2 @Msg, 3 Next. nameSize and msgSize
    // let a test cut the input or the output.
    Command echo(const QVariant& name, const QVariant& number, int nameSize = 10, int msgSize = 20)
    {
        Command cmd(conn(), "Test_Echo");
        cmd.append("Name", ovhl7::ParamType::VarChar, ParamDirection::Input, nameSize, name)
            .append("Number", ovhl7::ParamType::Integer, ParamDirection::Input, 4, number)
            .append("@Msg", ovhl7::ParamType::VarChar, ParamDirection::Output, msgSize)
            .append("Next", ovhl7::ParamType::Integer, ParamDirection::Output, 4);
        return cmd;
    }
    // The ID output is not read; only the inserted row matters to the callers.
    void addItem(const QString& chart)
    {
        Command add(conn(), "Test_AddItem");
        add.append("Chart", ovhl7::ParamType::VarChar, ParamDirection::Input, 10, chart)
            .append("Name", ovhl7::ParamType::VarChar, ParamDirection::Input, 50, "n")
            .append("ID", ovhl7::ParamType::Integer, ParamDirection::Output, 4);
        add.execute();
    }

    std::unique_ptr<TestDatabase> db;
};

TEST_P(CommandTest, OutputsAreReadByPositionTrimmedAndConverted)
{
    Command cmd = echo("AB C", "41");
    cmd.execute();
    // As the expectations show, Test_Echo returns Name with two blanks on each side and Number
    // plus one. So "AB C" and "41" give "  AB C  " and 42, and text() trims the blanks.
    EXPECT_EQ(cmd.output(2).toString(), "  AB C  ") << "raw output keeps its blanks";
    EXPECT_EQ(cmd.text(2), "AB C");
    EXPECT_EQ(cmd.integer(3), 42);
    EXPECT_EQ(cmd.parameters().at(0).value.toString(), "AB C") << "inputs are left as given";
    try {
        // Four parameters mean positions 0 to 3; position 4 must raise ItemNotFound rather than
        // return an empty value.
        cmd.output(4);
        ADD_FAILURE() << "no parameter at position 4";
    } catch (const OvError& e) {
        EXPECT_EQ(e.number(), ErrorNumbers::ItemNotFound);
    }
}

TEST_P(CommandTest, TextParametersAreCutToTheirSize)
{
    // nameSize 3 cuts "ABCDEFGHIJ" to "ABC" before the call, so the echo holds only those three
    // letters.
    Command in = echo("ABCDEFGHIJ", 1, 3);
    in.execute();
    EXPECT_EQ(in.text(2), "ABC");

    // msgSize 4 keeps the first four characters of the padded output "  ABCDEF  ", which gives "
    // AB".
    Command out = echo("ABCDEF", 1, 10, 4);
    out.execute();
    EXPECT_EQ(out.output(2).toString(), "  AB");
}

TEST_P(CommandTest, NullOutputIsEmptyTextButNoNumber)
{
    Command cmd(conn(), "Test_Null");
    cmd.append("Msg", ovhl7::ParamType::VarChar, ParamDirection::Output, 100);
    cmd.execute();
    EXPECT_EQ(cmd.text(0), "");
    EXPECT_TRUE(cmd.output(0).isNull());
    // The unary plus turns each lambda without captures into a plain function pointer, so both
    // entries share one type in the list.
    for (auto read :
         {+[](const Command& c) { c.integer(0); }, +[](const Command& c) { c.nonNullText(0); }}) {
        try {
            read(cmd);
            ADD_FAILURE() << "a null output converted";
        } catch (const OvError& e) {
            EXPECT_EQ(e.number(), ErrorNumbers::InvalidUseOfNull);
        }
    }
}

TEST_P(CommandTest, IntegerParameterRefusesText)
{
    // The text "4x" is given for the Integer parameter Number. The failure is expected from
    // execute, so append itself must accept it.
    Command cmd = echo("A", "4x");
    try {
        cmd.execute();
        ADD_FAILURE() << "'4x' was taken as an integer";
    } catch (const OvError& e) {
        EXPECT_EQ(e.number(), ErrorNumbers::WrongValueType);
    }
}

TEST_P(CommandTest, MissingProcedureFailsLikeTheServer)
{
    Command cmd(conn(), "HL7_NoSuchThing");
    try {
        cmd.execute();
        ADD_FAILURE() << "a missing procedure ran";
    } catch (const OvError& e) {
        // The number is the same on every backend; only the description differs between the server
        // and the embedded backends.
        EXPECT_EQ(e.number(), -2147217900);
        if (GetParam() == Backend::SqlServer) // the server's own words
            EXPECT_TRUE(e.description().contains("hl7_nosuchthing", Qt::CaseInsensitive))
                << e.description().toStdString();
        else
            EXPECT_EQ(e.description(), "Could not find stored procedure 'HL7_NoSuchThing'.");
    }
}

TEST_P(CommandTest, ProcedureNamesIgnoreCase)
{
    Command cmd = echo("x", 1);
    // Same parameters as echo, but the procedure name is written in lower case.
    Command lower(conn(), "test_echo");
    for (const Parameter& p : cmd.parameters())
        lower.append(p.name, p.type, p.direction, p.size, p.value);
    lower.execute();
    EXPECT_EQ(lower.text(2), "x");
}

TEST_P(CommandTest, TimeOutBecomesTheProviderTimeoutAndTheConnectionStaysUsable)
{
    // The time-out applies to the connection, so it also covers the later echo call and the plain
    // query.
    conn().setCommandTimeout(1);
    Command sleep(conn(), "Test_Sleep");
    try {
        sleep.execute();
        ADD_FAILURE() << "the command outlived its time-out";
    } catch (const OvError& e) {
        EXPECT_EQ(e.number(), ErrorNumbers::CommandTimeout);
        // Checks that the named error number and the literal provider value are the same number.
        EXPECT_EQ(e.number(), -2147217871);
    }
    Command after = echo("again", 1);
    after.execute();
    EXPECT_EQ(after.text(2), "again");

    // SQL run outside a procedure (a recordset of a handler) has the same limit.
    const char* longQuery = GetParam() != Backend::SQLite
                                ? "select pg_sleep(60)"
                                : "with recursive c(x) as (select 1 union all select x + 1 from c "
                                  "where x < 10000000000) select count(*) from c";
    try {
        sqlScalar(conn(), longQuery);
        ADD_FAILURE() << "the query outlived its time-out";
    } catch (const OvError& e) {
        EXPECT_EQ(e.number(), ErrorNumbers::CommandTimeout);
    }
}

TEST_P(CommandTest, FailedProcedureLeavesNothingBehind)
{
    Command fail(conn(), "Test_AddThenFail");
    fail.append("Chart", ovhl7::ParamType::VarChar, ParamDirection::Input, 10, "C1");
    try {
        fail.execute();
        ADD_FAILURE() << "the failure was swallowed";
    } catch (const OvError& e) {
        EXPECT_TRUE(e.description().contains("refused after writing"))
            << e.description().toStdString();
    }
    // The row the procedure inserted before failing must be rolled back, so the table stays empty.
    EXPECT_EQ(items(), 0);
}

TEST_P(CommandTest, NestedCallsJoinTheirCallersWork)
{
    // "ok" and then "fail", with the failure swallowed. A count of 2 means only the successful
    // call's rows remain.
    for (const char* chart : {"ok", "fail"}) {
        Command cmd(conn(), "Test_AddTwoThen");
        cmd.append("Chart", ovhl7::ParamType::VarChar, ParamDirection::Input, 10, chart);
        try {
            cmd.execute();
        } catch (const OvError&) {
        }
    }
    EXPECT_EQ(items(), 2) << "the failed call's nested inserts were rolled back with it";
}

TEST_P(CommandTest, OpenGivesTheLastResultSet)
{
    addItem("C1");
    addItem("C2");
    Command two(conn(), "Test_TwoResults");
    Recordset rs = two.open();
    // The last result set has three columns. The field lookups below show that column names ignore
    // case.
    EXPECT_EQ(rs.columns().size(), 3);
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.field("CHART").toString(), "C1");
    rs.MoveNext();
    EXPECT_EQ(rs.field("chart").toString(), "C2");

    Command none(conn(), "Test_NoResult");
    Recordset empty = none.open();
    // A procedure without a result set gives an empty recordset rather than an error.
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.RecordCount(), 0);
}

TEST_P(CommandTest, ChartNumberWithQuoteIsAValue)
{
    // A quote, a semicolon, a comment marker and a double quote must be stored and found again
    // unchanged, as a bound value.
    const QString chart = "O'B;--\"x";
    addItem(chart);
    EXPECT_EQ(sqlScalar(conn(), "select chart from test_items where chart = ?", {chart}).toString(),
              chart);
}

TEST_P(CommandTest, CommandOnClosedConnectionFails)
{
    // Closing first makes any later execute fail with ConnectionUnusable.
    conn().close();
    Command cmd = echo("A", 1);
    try {
        cmd.execute();
        ADD_FAILURE() << "ran on a closed connection";
    } catch (const OvError& e) {
        EXPECT_EQ(e.number(), ErrorNumbers::ConnectionUnusable);
    }
}

// The T-SQL forms need a SQL Server: the ODBC backend is tested on
// PostgreSQL, so these run on the embedded backends only.
class CommandDialectTest : public CommandTest
{
};

// Runs the SQL the helpers produce for the live backend. C2's amount stays null, so ifNull gives
// -1 for it.
TEST_P(CommandDialectTest, HelpersRunOnTheBackend)
{
    addItem("C1");
    addItem("C2");
    sqlExecute(conn(), "update test_items set amount = 5 where chart = ?", {"C1"});
    const Backend b = conn().backend();
    EXPECT_EQ(
        sqlScalar(conn(), selectFirst(b, "chart from test_items order by id desc")).toString(),
        "C2");
    const ResultSet amounts = sqlSelect(conn(), "select " + ifNull(b, "amount", "-1") +
                                                    " as a from test_items order by id");
    ASSERT_EQ(amounts.rows.size(), 2);
    EXPECT_EQ(amounts.rows[0][0].toInt(), 5);
    EXPECT_EQ(amounts.rows[1][0].toInt(), -1);
    EXPECT_EQ(sqlScalar(conn(),
                        "select " + concat(b, "chart", "'x'") +
                            " from test_items where "
                            "chart = ?",
                        {"C1"})
                  .toString(),
              "C1x");
}

// SQL Server is reached through ODBC; CommandDialectTest below leaves it out.
INSTANTIATE_TEST_SUITE_P(Backends, CommandTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL,
                                           Backend::SqlServer),
                         test::backendParamName);
INSTANTIATE_TEST_SUITE_P(Backends, CommandDialectTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         test::backendParamName);

// The SQL Server spellings, which the ODBC tests (on PostgreSQL) cannot run.
TEST(SqlDialectTest, SqlServerSpellsTheHelpersInTSql)
{
    // Only the text is compared; nothing runs against a server. databaseFunction adds the dbo.
    // prefix for SQL Server only.
    const Backend ss = Backend::SqlServer;
    EXPECT_EQ(selectFirst(ss, "chart from t order by id").toStdString(),
              "select top 1 chart from t order by id");
    EXPECT_EQ(ifNull(ss, "amount", "-1").toStdString(), "isnull(amount, -1)");
    EXPECT_EQ(concat(ss, "chart", "'x'").toStdString(), "(chart + 'x')");
    EXPECT_EQ(databaseFunction(ss, "GetTimeString").toStdString(), "dbo.GetTimeString");
    EXPECT_EQ(databaseFunction(Backend::SQLite, "GetTimeString").toStdString(), "GetTimeString");
}

// PostgreSQL: a procedure that only reads is spared the BEGIN and COMMIT
// round trips; one that writes still runs in one transaction.
TEST(CommandPostgresTest, OnlyAProcedureThatWritesBeginsATransaction)
{
    TestDatabase db(Backend::PostgreSQL, test::layerTestSchema());
    OVHL7_REQUIRE_DATABASE(db);
    // The output reports whether the procedure ran inside a transaction: 0 for the reading call
    // and 1 for the writing one.
    for (const int writes : {0, 1}) {
        Command ask(db.connection(), "Test_InTransaction");
        ask.append("Chart", ovhl7::ParamType::VarChar, ParamDirection::Input, 10, "C1")
            .append("Writes", ovhl7::ParamType::Integer, ParamDirection::Input, 4, writes)
            .append("InTransaction", ovhl7::ParamType::Integer, ParamDirection::Output, 4);
        ask.execute();
        EXPECT_EQ(ask.output(2).toInt(), writes) << "writes " << writes;
    }
}

// The error guard of data-changing calls.
TEST(CommandGuardTest, BlocksOnceTheMessageHasFailed)
{
    // The cases pair a result text and a critical text with the expected answer. A warning alone
    // does not block. An "Error:" result, "ERROR", any critical text, or a warning followed by a
    // line saying the record had an error does block.
    struct Case
    {
        const char* result;
        const char* critical;
        bool blocks;
    };
    const Case cases[] = {
        {"", "", false},
        {"Warning: ChartNumber(1) not found. Updated CPI.", "", false},
        {"Error: System Errors.", "", true},
        {"Warning: a\r\nthe record had an error in it", "", true},
        {"ERROR", "", true},
        {"", "Critical Error: CheckValid -- x", true},
    };
    test::ProgramFolder folder;
    for (const Case& c : cases) {
        folder.ctx.ResultText = c.result;
        folder.ctx.CriticalText = c.critical;
        EXPECT_EQ(guardBlocks(folder.ctx), c.blocks) << c.result << " / " << c.critical;
    }
}

} // namespace
