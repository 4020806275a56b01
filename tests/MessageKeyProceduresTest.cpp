/*
 * Tests the message-key procedure wrappers against the parser test schema, once on SQLite and once
 * on PostgreSQL. SetUp builds the database and points the program folder's message context at its
 * connection, and every wrapper under test is given only that context. Tests set the procedures'
 * outputs or table rows, call a wrapper, then check the keys or recordset it returns, the number
 * of parameters the procedure received, and the CriticalText set on failure.
 */
#include "common/MessageKeyProcedures.h"

#include "db/Sql.h"
#include "support/ParserTestSchema.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace ovhl7;
using namespace ovhl7::test;

namespace {

// The message-key procedures against procedures that record their calls
// and give back what a test sets, on each embedded backend.
class MessageKeyProceduresTest : public ::testing::TestWithParam<Backend>
{
  protected:
    // The connection must be on the context before any wrapper runs, since the wrappers receive
    // nothing else.
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam(), parserTestSchema());
        OVHL7_REQUIRE_DATABASE(*db);
        ctx().connection = &conn();
    }
    Connection& conn() { return db->connection(); }
    MessageContext& ctx() { return folder.ctx; }

    // Outputs of HL7_CheckValid (or its MH_DAD variant) by position; a
    // position without value is null.
    void keys(const QString& procedure, const std::vector<std::pair<int, QString>>& values)
    {
        for (const auto& [position, value] : values)
            setOutput(conn(), procedure, position, value);
    }

    // folder supplies the MessageContext; db owns the test database and is built anew for each
    // test in SetUp.
    ProgramFolder folder;
    std::unique_ptr<TestDatabase> db;
};

TEST_P(MessageKeyProceduresTest, CheckValidReadsThirteenOutputsIntoTheKeys)
{
    // Positions 4 and 11 stay unset, so DischargeTime and SpecialCase come back null and read as
    // empty; the procedure is still called with thirteen parameters.
    keys("HL7_CheckValid", {{0, " C100 "},
                            {1, "2024-03-01"},
                            {2, "10:15"},
                            {3, "2024-03-04"},
                            {5, "1001"},
                            {6, "HOSP1"},
                            {7, "A"},
                            {8, "0"},
                            {9, "7"},
                            {10, "E77"},
                            {12, "3"}});
    CheckValid(ctx());

    const MessageKeys& k = ctx().keys;
    EXPECT_EQ(ctx().CriticalText, "");
    EXPECT_EQ(k.ChartNumber, "C100") << "text outputs are trimmed";
    EXPECT_EQ(k.AdmitDate, "2024-03-01");
    EXPECT_EQ(k.AdmitTime, "10:15");
    EXPECT_EQ(k.DischargeDate, "2024-03-04");
    EXPECT_EQ(k.DischargeTime, "") << "a null text reads as empty";
    EXPECT_EQ(k.InstitutionNumber, "1001");
    EXPECT_EQ(k.Institution, "HOSP1");
    EXPECT_EQ(k.CareType, "A");
    EXPECT_EQ(k.ICDType, "0");
    EXPECT_EQ(k.SiteID, 7);
    EXPECT_EQ(k.EncounterNumber, "E77");
    EXPECT_EQ(k.SpecialCase, "");
    EXPECT_EQ(k.HospitalID, 3);
    EXPECT_EQ(lastCall(conn(), "HL7_CheckValid").size(), 13);
}

TEST_P(MessageKeyProceduresTest, CheckValidWithoutInstitutionLeavesItUnknown)
{
    // Only the chart and the institution name are set: the null institution number reads as empty
    // and the null numeric SiteID and HospitalID as 0, without any error.
    keys("HL7_CheckValid", {{0, "C100"}, {6, "NOWHERE"}});
    CheckValid(ctx());
    EXPECT_EQ(ctx().CriticalText, "");
    EXPECT_EQ(ctx().keys.InstitutionNumber, "") << "null: the institution is unknown";
    EXPECT_EQ(ctx().keys.SiteID, 0);
    EXPECT_EQ(ctx().keys.HospitalID, 0);
}

TEST_P(MessageKeyProceduresTest, CheckValidStopsAtAnOutputThatIsNoNumber)
{
    // Outputs are read in position order: the chart at 0 is stored, the non-numeric site at 9
    // fails with a type mismatch, and the encounter at 10 is never read.
    keys("HL7_CheckValid", {{0, "C100"}, {9, "site"}, {10, "E77"}});
    CheckValid(ctx());
    EXPECT_EQ(ctx().CriticalText, "Critical Error: CheckValid -- Type mismatch");
    EXPECT_EQ(ctx().keys.ChartNumber, "C100");
    EXPECT_EQ(ctx().keys.EncounterNumber, "") << "keys after the failure stay empty";
}

// The MH_DAD variant passes twelve parameters, one fewer than CheckValid, and leaves the
// HospitalID already in the keys, here 9, untouched.
TEST_P(MessageKeyProceduresTest, CheckValidForAcuteAbstractsKeepsHospital)
{
    ctx().keys.HospitalID = 9;
    keys("HL7_CheckValid_MH_DAD", {{0, "C100"}, {7, "A"}});
    CheckValid_MH_DAD(ctx());
    EXPECT_EQ(ctx().CriticalText, "");
    EXPECT_EQ(ctx().keys.ChartNumber, "C100");
    EXPECT_EQ(ctx().keys.CareType, "A");
    EXPECT_EQ(ctx().keys.HospitalID, 9);
    EXPECT_EQ(lastCall(conn(), "HL7_CheckValid_MH_DAD").size(), 12);
}

TEST_P(MessageKeyProceduresTest, AssignedEventGivesTheEventTableRow)
{
    // The row maps event A04 to echo A01 with special echo c; an event with no row, X40 below,
    // gives an empty recordset rather than no recordset.
    sqlExecute(conn(), "insert into hl7_event values ('A04', 'A01', 'c')");
    std::optional<Recordset> rows = GetAssignedEvent(ctx(), QStringLiteral("A04"));
    ASSERT_TRUE(rows.has_value());
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->field("event_echo").toString(), "A01");
    EXPECT_EQ(rows->field("specialecho").toString(), "c");
    EXPECT_EQ(lastCall(conn(), "HL7_GetAssignedEvent"), QVariantList{QStringLiteral("A04")});

    rows = GetAssignedEvent(ctx(), QStringLiteral("X40"));
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->eof());
}

TEST_P(MessageKeyProceduresTest, RowsOfSegmentsAndInvalidData)
{
    sqlExecute(conn(), "insert into hl7_segment values ('PID')");
    sqlExecute(conn(), "insert into invalid_data values ('Warning: bad postal code')");
    std::optional<Recordset> segments = GetSegmentID(ctx());
    ASSERT_TRUE(segments && !segments->eof());
    EXPECT_EQ(segments->field("segmentid").toString(), "PID");
    std::optional<Recordset> invalid = GetInvalidData(ctx());
    ASSERT_TRUE(invalid && !invalid->eof());
    EXPECT_EQ(invalid->field("ErrorMessage").toString(), "Warning: bad postal code");
}

TEST_P(MessageKeyProceduresTest, ClearImportTableEmptiesTheImportRows)
{
    // A row is put in first so that an empty table afterwards proves the clear ran, and it must
    // set no critical text.
    sqlExecute(conn(), "insert into hl7_tempimport (segmentid, Data) values ('PID', 'x')");
    ClearImportTable(ctx());
    EXPECT_EQ(sqlScalar(conn(), "select count(*) from hl7_tempimport").toInt(), 0);
    EXPECT_EQ(ctx().CriticalText, "");
}

// Each failure is reported under the procedure's own name.
TEST_P(MessageKeyProceduresTest, FailuresAreReportedUnderTheirNames)
{
    // Each case names the procedure to make fail, a call of its wrapper, and the wrapper name
    // expected in the message; the wrappers that return a recordset must return none on failure.
    struct
    {
        const char* procedure;
        std::function<void(MessageContext&)> call;
        const char* name;
    } cases[] = {
        {"HL7_GetAssignedEvent",
         [](MessageContext& c) { EXPECT_FALSE(GetAssignedEvent(c, QStringLiteral("A01"))); },
         "GetAssignedEvent"},
        {"HL7_ClearImport", [](MessageContext& c) { ClearImportTable(c); }, "ClearImportTable"},
        {"HL7_CheckValid", [](MessageContext& c) { CheckValid(c); }, "CheckValid"},
        {"HL7_CheckValid_MH_DAD", [](MessageContext& c) { CheckValid_MH_DAD(c); },
         "CheckValid_MH_DAD"},
        {"HL7_GetSegmentID", [](MessageContext& c) { EXPECT_FALSE(GetSegmentID(c)); },
         "GetSegmentID"},
        {"HL7_GetInvalidData", [](MessageContext& c) { EXPECT_FALSE(GetInvalidData(c)); },
         "GetInvalidData"},
    };
    for (const auto& c : cases) {
        failProcedure(conn(), QString::fromLatin1(c.procedure));
        // Cleared before each call, so each case's message is checked on its own.
        ctx().CriticalText.clear();
        c.call(ctx());
        // For example: Critical Error: ClearImportTable -- HL7_ClearImport refused the call.
        EXPECT_EQ(ctx().CriticalText,
                  QStringLiteral("Critical Error: %1 -- %2 refused the call.")
                      .arg(QLatin1StringView(c.name), QLatin1StringView(c.procedure)));
    }
}

// Every test runs once per backend, with backendParamName giving the instance names.
INSTANTIATE_TEST_SUITE_P(Backends, MessageKeyProceduresTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
