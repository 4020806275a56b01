// The reference abstracting database on every backend: schema and demo
// site, the database functions, and the procedures of the log, the event
// table, the known segments, the mapping and the routing.

#include "refdb/ReferenceDatabase.h"

#include "ReferenceDbFixture.h"
#include "db/Command.h"
#include "db/OvError.h"
#include "db/Procedure.h"
#include "db/Recordset.h"
#include "db/Sql.h"
#include "db/Transaction.h"
#include "db/vdb.h"
#include "refdb/ReferenceTables.h"

namespace ovhl7::test {
namespace {

// Turns a value into a std::string so gtest can print it; a null value reads as "".
std::string str(const QVariant& v)
{
    return v.toString().toStdString();
}

// Collects one column of every row as text, in row order; column 0 unless another index is given.
QStringList column(const ResultSet& rs, int index = 0)
{
    QStringList out;
    for (const auto& row : rs.rows)
        out << row[index].toString();
    return out;
}

using ReferenceDatabaseTest = ReferenceDbTest;

// Names are compared ignoring case because the backends fold the case of table names; a second
// creation over an existing schema must throw rather than add tables twice.
TEST_P(ReferenceDatabaseTest, SchemaHoldsEveryTableAndOnlyOnce)
{
    EXPECT_TRUE(hasReferenceSchema(connection()));
    const QStringList tables = connection().tables();
    for (const QString& t : ReferenceTables::tableNames())
        EXPECT_TRUE(tables.contains(t, Qt::CaseInsensitive)) << t.toStdString();
    EXPECT_THROW(createReferenceDatabase(connection()), OvError);
}

TEST_P(ReferenceDatabaseTest, DemoSiteHasAnInstitutionOfEveryCareType)
{
    const ResultSet rs = select("select distinct CareType from HL7_Institution");
    QStringList careTypes = column(rs);
    careTypes.sort();
    // The distinct care types are sorted and joined, so the check fails on a missing type and on
    // an extra one.
    EXPECT_EQ(careTypes.join(",").toStdString(), "A,B,D,K,L,M,N,P,R");
    EXPECT_EQ(scalar("select count(*) from HL7_Institution where MHtoDAD = 'Y' and CareType = 'M'")
                  .toInt(),
              1);
    EXPECT_GE(scalar("select count(*) from HL7_Institution where LockDownDate is not null").toInt(),
              1);
}

TEST_P(ReferenceDatabaseTest, DateAndTimeFunctionsGiveTheKeyTexts)
{
    // DischargeDate is left out of the insert, so its function call below meets a null.
    exec("insert into AB_abstract (ChartNumber, AdmitDate, AdmitTime, LastHL7Update) "
         "values (?, ?, ?, ?)",
         {"C1", "2006-03-31", "09:05", "2006-04-01 22:15:00"});
    const ResultSet rs = select(
        "select GetDateString(AdmitDate), GetTimeString(AdmitTime), GetDateString(DischargeDate), "
        "GetTimeString(LastHL7Update), GetDateString(LastHL7Update) from AB_abstract");
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(str(rs.rows[0][0]), "2006-03-31");
    EXPECT_EQ(str(rs.rows[0][1]), "09:05");
    // A null date gives null, not an empty text.
    EXPECT_TRUE(rs.rows[0][2].isNull());
    // From a timestamp the time function keeps hours and minutes only: "2006-04-01 22:15:00" gives
    // "22:15".
    EXPECT_EQ(str(rs.rows[0][3]), "22:15");
    EXPECT_EQ(str(rs.rows[0][4]), "2006-04-01");
    // Texts are read like the stored texts of SQLite on every backend.
    EXPECT_EQ(str(scalar("select GetTimeString(?)", {"2006-03-31 22:15:00"})), "22:15");
    // A "T" between date and time is read as well, and an unreadable text gives null rather than
    // an error.
    EXPECT_EQ(str(scalar("select GetDateString(?)", {"2006-03-31T22:15"})), "2006-03-31");
    EXPECT_TRUE(scalar("select GetTimeString(?)", {"nonsense"}).isNull());
    // The visit query of the handlers: the date as stored, the time through the function.
    EXPECT_EQ(scalar("select count(*) from AB_abstract where ChartNumber = ? and AdmitDate = ? "
                     "and GetTimeString(AdmitTime) = ?",
                     {"C1", "2006-03-31", "09:05"})
                  .toInt(),
              1);
}

TEST_P(ReferenceDatabaseTest, LogRecordsMessageNotesAndOutcome)
{
    // 4 + 7495 = 7499 characters, more than the 7000 the parameter declares; the stored length
    // checked below is 7000, so the text is cut to the parameter's size.
    const QString longMessage = "MSH|" + QString(7495, u'x');
    auto out = call("HL7_LogMessage",
                    {outText("LogID", 20), inText("TransTime", 22, "2006/03/31 09:15:00"),
                     inText("HL7Event", 10, "A01"), inText("InstitutionNumber", 10, "GENHOSP"),
                     inText("ChartNumber", 10, "C100"), inText("AdmitDate", 20, "2006-03-31"),
                     inText("AdmitTime", 20, "09:15"), inText("EncounterNumber", 20, "E1"),
                     inText("HL7Transaction", 7000, longMessage)});
    const QString logId = out[0].value.toString();
    ASSERT_FALSE(logId.isEmpty());

    const QString notes = QString(1000, u'n');
    // The first note is written whole; the second, 1000 characters against a 900-character
    // parameter, is appended after a CR LF and cut to 900, as the expected HL7Notes shows.
    call("HL7_LogNotes", {inText("LogID", 20, logId), inText("HL7Notes", 900, "first")});
    call("HL7_LogNotes", {inText("LogID", 20, logId), inText("HL7Notes", 900, notes)});
    // PatientID and AbstractID go in as numbers through text parameters and come back as 17 and
    // -1; the notes given here land in ProcessNotes and leave HL7Notes as it was written above.
    call("HL7_LogProcessed", {inText("LogID", 20, logId), inText("ProcessFlag", 30, "Processed"),
                              inText("PatientID", 10, 17), inText("AbstractID", 10, -1),
                              inText("HL7Notes", 900, "Processed: A01")});

    const ResultSet rs = select(
        "select TransTime, HL7Event, InstitutionNumber, ChartNumber, AdmitDate, AdmitTime, "
        "EncounterNumber, length(HL7Transaction), HL7Notes, ProcessFlag, PatientID, AbstractID, "
        "ProcessNotes from HL7_MessageLog where LogID = ?",
        {logId.toInt()});
    ASSERT_EQ(rs.rows.size(), 1);
    const auto& r = rs.rows[0];
    EXPECT_EQ(str(r[0]), "2006/03/31 09:15:00");
    EXPECT_EQ(str(r[1]), "A01");
    EXPECT_EQ(str(r[2]), "GENHOSP");
    EXPECT_EQ(str(r[3]), "C100");
    EXPECT_EQ(str(r[4]), "2006-03-31");
    EXPECT_EQ(str(r[5]), "09:15");
    EXPECT_EQ(str(r[6]), "E1");
    EXPECT_EQ(r[7].toInt(), 7000);
    EXPECT_EQ(str(r[8]), "first\r\n" + notes.left(900).toStdString());
    EXPECT_EQ(str(r[9]), "Processed");
    EXPECT_EQ(r[10].toInt(), 17);
    EXPECT_EQ(r[11].toInt(), -1);
    EXPECT_EQ(str(r[12]), "Processed: A01");

    // A second message gets its own entry.
    out = call("HL7_LogMessage",
               {outText("LogID", 20), inText("TransTime", 22, ""), inText("HL7Event", 10, "A03"),
                inText("InstitutionNumber", 10, ""), inText("ChartNumber", 10, ""),
                inText("AdmitDate", 20, ""), inText("AdmitTime", 20, ""),
                inText("EncounterNumber", 20, ""), inText("HL7Transaction", 7000, "MSH")});
    // Even with every key empty the log hands out a new id, distinct from the first.
    EXPECT_NE(out[0].value.toString(), logId);
}

TEST_P(ReferenceDatabaseTest, LogCallsForAMessageNeverLoggedChangeNothing)
{
    // An empty LogID names no entry: both procedures return without error, and the log stays
    // empty.
    EXPECT_NO_THROW(call("HL7_LogNotes", {inText("LogID", 20, ""), inText("HL7Notes", 900, "x")}));
    EXPECT_NO_THROW(call("HL7_LogProcessed",
                         {inText("LogID", 20, ""), inText("ProcessFlag", 30, "Not Processed"),
                          inText("PatientID", 10, -1), inText("AbstractID", 10, -1),
                          inText("HL7Notes", 900, "x")}));
    EXPECT_EQ(scalar("select count(*) from HL7_MessageLog").toInt(), 0);
}

TEST_P(ReferenceDatabaseTest, FinalTaskAnswersEmptyTextAndStampsTheAbstractOfASuccess)
{
    exec("insert into AB_abstract (ChartNumber) values (?)", {"C1"});
    // max(AbstractID) gives the id of the row just inserted.
    const int abstractId = scalar("select max(AbstractID) from AB_abstract").toInt();
    // ReturnMsg is the sixth parameter, so its answer is read at index 5; the care type defaults
    // to A.
    const auto finalTask = [&](int error, const char* careType = "A") {
        return call("HL7_FinalTask", {inText("AbID", 10, abstractId), inText("Event", 4, "A03"),
                                      inInt("Error", error), inText("Chart", 10, "C1"),
                                      inText("CareType", 2, careType), outText("ReturnMsg", 100)});
    };
    // A programme's record of the same number is not this abstract.
    for (const char* programme : {"K", "R", "M", "L", "P", "N"})
        EXPECT_EQ(str(finalTask(0, programme)[5].value), "") << programme;
    // For every programme care type the answer is empty and the abstract stays unstamped, even
    // though AbID matches it.
    EXPECT_TRUE(
        scalar("select LastHL7Event from AB_abstract where AbstractID = ?", {abstractId}).isNull());
    // A non-zero error also answers with an empty text, present and not null, and stamps nothing.
    auto out = finalTask(12);
    EXPECT_TRUE(out[5].value.isValid() && !out[5].value.isNull());
    EXPECT_EQ(str(out[5].value), "");
    EXPECT_TRUE(
        scalar("select LastHL7Event from AB_abstract where AbstractID = ?", {abstractId}).isNull());
    // With error 0 and care type A the abstract is stamped with the event, A03.
    out = finalTask(0);
    EXPECT_EQ(str(out[5].value), "");
    EXPECT_EQ(
        str(scalar("select LastHL7Event from AB_abstract where AbstractID = ?", {abstractId})),
        "A03");
}

TEST_P(ReferenceDatabaseTest, EventTableEchoesEvents)
{
    struct Case
    {
        const char* event;
        const char* echo; // nullptr: no row
        const char* special;
    };
    // Worked cases: lower-case "a01" echoes A01, so events match ignoring case; "A08^ADT_A01",
    // given through a three-character parameter, is answered as A08; A14 echoes A08 with special
    // C; the unknown X40 and the empty event give no row.
    const Case cases[] = {
        {"A01", "A01", ""},   {"A10", "A10", ""}, {"A32", "A32", ""},         {"A05", "A05", "C"},
        {"A14", "A08", "C"},  {"a01", "A01", ""}, {"A08^ADT_A01", "A08", ""}, {"S12", "S12", ""},
        {"X40", nullptr, ""}, {"", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        ResultSet rs;
        call("HL7_GetAssignedEvent", {inText("Event", 3, c.event)}, &rs);
        // The columns are checked before the rows, so even an empty answer must carry both named
        // columns.
        ASSERT_EQ(rs.columns.join(",").toStdString(), "event_echo,SpecialEcho");
        if (!c.echo) {
            EXPECT_TRUE(rs.rows.isEmpty());
            continue;
        }
        ASSERT_EQ(rs.rows.size(), 1);
        EXPECT_EQ(str(rs.rows[0][0]), c.echo);
        EXPECT_EQ(str(rs.rows[0][1]), c.special);
    }
    // Every ADT event from A01 to A45 and every scheduling event is known.
    for (const QString& e : [] {
             QStringList all{"S12", "S13", "S14", "S15"};
             // Two-digit padding builds A01 to A45; for example 5 becomes "A05".
             for (int i = 1; i <= 45; ++i)
                 all << QStringLiteral("A%1").arg(i, 2, 10, QChar(u'0'));
             return all;
         }()) {
        ResultSet rs;
        call("HL7_GetAssignedEvent", {inText("Event", 3, e)}, &rs);
        EXPECT_EQ(rs.rows.size(), 1) << e.toStdString();
    }
}

// The set-up tables are kept by the connection between messages: a row
// another program adds in the meantime is seen by the next message.
TEST_P(ReferenceDatabaseTest, SetUpAddedBetweenMessagesIsSeen)
{
    // Asking twice for the unknown event means any kept answer, the miss included, exists before
    // the other program's insert.
    ResultSet rs;
    call("HL7_GetAssignedEvent", {inText("Event", 3, "X40")}, &rs);
    ASSERT_TRUE(rs.rows.isEmpty());
    call("HL7_GetAssignedEvent", {inText("Event", 3, "X40")}, &rs);
    ASSERT_TRUE(rs.rows.isEmpty());

    // A second connection made from the same settings plays the other program.
    Connection other;
    vdb settings = this->settings();
    ASSERT_TRUE(settings.Connected(other)) << settings.lastError().toStdString();
    sqlExecute(other, "insert into HL7_Event (Event, event_echo, SpecialEcho) "
                      "values ('X40', 'A08', 'C')");
    // Asked in lower case after the insert, the new row is found, so the kept miss did not hide
    // it.
    call("HL7_GetAssignedEvent", {inText("Event", 3, "x40")}, &rs);
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(str(rs.rows[0][0]), "A08");

    // And one this connection adds, within the message.
    Transaction message(connection());
    sqlExecute(connection(), "update HL7_Event set SpecialEcho = 'D' where Event = 'X40'");
    call("HL7_GetAssignedEvent", {inText("Event", 3, "X40")}, &rs);
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(str(rs.rows[0][1]), "D");
    message.commit();
}

TEST_P(ReferenceDatabaseTest, KnownSegmentsAndClearingTheImportTable)
{
    ResultSet rs;
    // Called with no parameters, the answer has one column, segmentid.
    call("HL7_GetSegmentID", {}, &rs);
    EXPECT_EQ(rs.columns.join(",").toStdString(), "segmentid");
    const QStringList ids = column(rs);
    for (const char* id : {"MSH", "EVN", "PID", "PV1", "DG1", "PR1", "MRG", "SCH", "AIL", "NTE"})
        EXPECT_TRUE(ids.contains(id)) << id;

    // writeMessage fills hl7_tempimport from the segments, and ClearImport must leave it empty.
    writeMessage({"PID|1||C1", "PV1|1|I"});
    ASSERT_GT(scalar("select count(*) from hl7_tempimport").toInt(), 0);
    call("HL7_ClearImport", {});
    EXPECT_EQ(scalar("select count(*) from hl7_tempimport").toInt(), 0);
}

TEST_P(ReferenceDatabaseTest, ImportDataOfAnyLengthIsStoredWhole)
{
    const QString sql = "insert into hl7_tempimport (Occurrence, segmentid, Sequence, Data, "
                        "Sub_Sequence, Tri_Sequence) values (1, 'NTE', 3, ?, 1, 0)";
    // 200000 characters, far beyond the parameter sizes used elsewhere, must come back unchanged.
    const QString value(200000, u'a');
    exec(sql, {value});
    EXPECT_EQ(scalar("select Data from hl7_tempimport").toString(), value);
}

TEST_P(ReferenceDatabaseTest, MappedTablesOfTheMessageInProcessingOrder)
{
    ResultSet rs;
    call("HL7_GetMapToTable", {}, &rs);
    EXPECT_EQ(rs.columns.join(",").toStdString(), "MapToTable");
    // Before any message the import table is empty, so no table is mapped.
    EXPECT_TRUE(rs.rows.isEmpty());

    writeMessage({hl7Segment("MSH", {{4, "GENHOSP"}, {9, "ADT^A01"}}), "DG1|1||I21.0",
                  "PID|1||C1||DOE^JOHN",
                  hl7Segment("PV1", {{1, "1"}, {4, "E"}, {44, "200603310915"}})});
    call("HL7_GetMapToTable", {}, &rs);
    // DG1 was written before PID, yet AB_DIAGNOSIS comes last: the order is the processing order,
    // not the order the segments arrived in.
    EXPECT_EQ(column(rs).join(",").toStdString(), "CM_CPI,AB_ABSTRACT,AB_DIAGNOSIS");
}

TEST_P(ReferenceDatabaseTest, InvalidDataListsValuesTheLookupsDoNotKnow)
{
    // The message mixes a valid admission with values the checks reject: PV1-4 Z, PV1-44
    // "2006133", an unknown code in PR1-3 and "notadate" in PR1-5; the two-quote value in PV1-36
    // draws no line.
    writeMessage({hl7Segment("MSH", {{4, "GENHOSP"}, {9, "ADT^A01"}}),
                  "PID|1||C1||DOE^JOHN||19600101|M",
                  hl7Segment("PV1", {{1, "1"}, {4, "Z"}, {36, "\"\""}, {44, "2006133"}}),
                  "PR1|1||1.NT.89.LA||notadate"});
    ResultSet rs;
    call("HL7_GetInvalidData", {}, &rs);
    EXPECT_EQ(rs.columns.join(",").toStdString(), "ErrorMessage");
    const QStringList lines = column(rs);
    // The invalid PR1-5 yields two lines, one for each field it maps to, while the PV1-44 line
    // names no target field.
    EXPECT_EQ(lines.join("\n").toStdString(),
              "Warning: Invalid date/time PV1-44(2006133).\n"
              "Warning: Unknown value(Z) in PV1-4 for AB_ABSTRACT.AdmitCategory "
              "(lookup ADMITCATEGORY).\n"
              "Warning: Unknown value(1.NT.89.LA) in PR1-3 for AB_INTERVENTION.IntervCode "
              "(lookup CCI).\n"
              "Warning: Invalid date/time PR1-5(notadate) for AB_INTERVENTION.IntervDate.\n"
              "Warning: Invalid date/time PR1-5(notadate) for AB_INTERVENTION.IntervTime.");
    // The lines are notes: a processed message must stay processed.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("error", Qt::CaseInsensitive)) << line.toStdString();
}

// Answers of the lookups are kept between messages, the unknown values too:
// a value another program adds to a lookup meanwhile is known to the next
// message.
TEST_P(ReferenceDatabaseTest, LookUpAddedBetweenMessagesIsSeen)
{
    // The same message each round, with Z in PV1-4.
    const QStringList message = {hl7Segment("MSH", {{4, "GENHOSP"}, {9, "ADT^A01"}}),
                                 "PID|1||C1||DOE^JOHN||19600101|M",
                                 hl7Segment("PV1", {{1, "1"}, {4, "Z"}})};
    const QString unknownZ = "Warning: Unknown value(Z) in PV1-4 for AB_ABSTRACT.AdmitCategory "
                             "(lookup ADMITCATEGORY).";
    // Both rounds warn, so an unknown answer kept from the first round is still reported in the
    // second.
    for (int i = 0; i < 2; ++i) {
        call("HL7_ClearImport", {});
        writeMessage(message);
        ResultSet rs;
        call("HL7_GetInvalidData", {}, &rs);
        EXPECT_TRUE(column(rs).contains(unknownZ)) << "message " << i;
    }

    Connection other;
    vdb settings = this->settings();
    ASSERT_TRUE(settings.Connected(other)) << settings.lastError().toStdString();
    // Adding Z to ADMITCATEGORY from another connection must end the warning for the next message,
    // even though Z was kept as unknown.
    sqlExecute(other, "insert into HL7_LookUp (LookUpTable, HL7Value, LookUpValue) "
                      "values ('ADMITCATEGORY', 'Z', 'U')");
    call("HL7_ClearImport", {});
    writeMessage(message);
    ResultSet rs;
    call("HL7_GetInvalidData", {}, &rs);
    EXPECT_FALSE(column(rs).contains(unknownZ)) << column(rs).join("\n").toStdString();
}

// Import rows meet mapping rows whatever the case of the segment id, in
// the order the rows arrived and then the order of the mapping rows; the
// lookup itself compares exactly.
TEST_P(ReferenceDatabaseTest, InvalidDataMeetsRowsAndMappingsIgnoringTheCaseOfSegments)
{
    // A mapping row written with segment id 'pV1' must still meet the import rows of segment PV1.
    exec("insert into HL7_FieldMapping (segmentid, Sequence, Sub_Sequence, Tri_Sequence, "
         "MapToTable, MapToField, LookUpTable) values ('pV1', 4, 1, 0, 'AB_TEST', 'Category', "
         "'ADMITCATEGORY')");
    // PV1-4 takes "e", "E" and "X"; E is known to the lookup and e is not, since the lookup
    // compares exactly.
    writeMessage({hl7Segment("MSH", {{4, "GENHOSP"}, {9, "ADT^A01"}}), "PV1|1|||e", "PV1|2|||E",
                  "PV1|3|||X"});
    ResultSet rs;
    call("HL7_GetInvalidData", {}, &rs);
    // Lines follow row order first and mapping order within a row: both mappings for e, then both
    // for X.
    EXPECT_EQ(column(rs).join("\n").toStdString(),
              "Warning: Unknown value(e) in PV1-4 for AB_ABSTRACT.AdmitCategory "
              "(lookup ADMITCATEGORY).\n"
              "Warning: Unknown value(e) in PV1-4 for AB_TEST.Category (lookup ADMITCATEGORY).\n"
              "Warning: Unknown value(X) in PV1-4 for AB_ABSTRACT.AdmitCategory "
              "(lookup ADMITCATEGORY).\n"
              "Warning: Unknown value(X) in PV1-4 for AB_TEST.Category (lookup ADMITCATEGORY).");
}

TEST_P(ReferenceDatabaseTest, RoutingRuleChoosesTheDatabase)
{
    struct Case
    {
        const char* message;
        const char* database;
    };
    // The eleventh MSH field decides: T or t gives N and P gives Y; segments may end in \r or \n;
    // the # case shows the field separator is taken from the message itself; a text that is no
    // message gives Y.
    const Case cases[] = {
        {"MSH|^~\\&|ADT|GENHOSP|OVHL7|REC|200603310930||ADT^A01|1|T|2.3\rEVN|A01", "N"},
        {"MSH|^~\\&|ADT|GENHOSP|OVHL7|REC|200603310930||ADT^A01|1|t|2.3\nEVN|A01", "N"},
        {"MSH|^~\\&|ADT|GENHOSP|OVHL7|REC|200603310930||ADT^A01|1|P|2.3\rEVN|A01", "Y"},
        {"MSH#^~\\&#ADT#GENHOSP#OVHL7#REC#200603310930##ADT^A01#1#T#2.3", "N"},
        {"not a message", "Y"},
        {"", "Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto out =
            call("HL7_CheckDatabase", {inText("Message", 1000, c.message), outChar("ChkDatabase")});
        EXPECT_EQ(str(out[1].value), c.database);
    }
}

TEST_P(ReferenceDatabaseTest, VoucherRuleDecidesPrinting)
{
    // Inserts an abstract of chart C1 for the given institution and returns its id as the highest
    // AbstractID.
    const auto abstractIn = [&](int institution) {
        exec("insert into AB_abstract (ChartNumber, InstitutionNumber) values (?, ?)",
             {"C1", institution});
        return scalar("select max(AbstractID) from AB_abstract").toInt();
    };
    const int daySurgery = abstractIn(1003);
    const int inpatient = abstractIn(1001);
    const QString a03 = "MSH|^~\\&|ADT|X|OVHL7|REC|200603310930||ADT^A03|1|P|2.3\rEVN|A03";
    const QString a08 = "MSH|^~\\&|ADT|X|OVHL7|REC|200603310930||ADT^A08|1|P|2.3\rEVN|A08";
    const QString a01 = "MSH|^~\\&|ADT|X|OVHL7|REC|200603310930||ADT^A01|1|P|2.3\rEVN|A01";
    struct Case
    {
        QString message;
        int abstractId;
        const char* print;
    };
    // Y comes only for A03 on the daySurgery abstract and A01 on the inpatient one; every other
    // pair, and AbstractID -1, gives N.
    const Case cases[] = {{a03, daySurgery, "Y"}, {a08, daySurgery, "N"}, {a03, inpatient, "N"},
                          {a03, -1, "N"},         {a01, inpatient, "Y"},  {a01, daySurgery, "N"},
                          {a01, -1, "N"}};
    for (const Case& c : cases) {
        const auto out =
            call("HL7_CheckVoucher", {inText("@Msg", 700, c.message),
                                      inInt("@AbstractID", c.abstractId), outChar("@Print")});
        EXPECT_EQ(str(out[2].value), c.print) << c.abstractId;
    }
}

// A continuing-care admission carries its stay's number, which may equal an
// acute abstract's: that abstract's voucher rule is not the message's.
TEST_P(ReferenceDatabaseTest, ProgrammeRecordPrintsNoAbstractsVoucher)
{
    exec("insert into AB_abstract (ChartNumber, InstitutionNumber) values (?, ?)", {"C1", 1001});
    const int inpatient = scalar("select max(AbstractID) from AB_abstract").toInt();
    const QString a01 = "MSH|^~\\&|ADT|X|OVHL7|REC|200603310930||ADT^A01|1|P|2.3\rEVN|A01";
    // Each call clears the import table and writes a message whose PV1-3 names the institution,
    // then asks for the voucher of the same inpatient abstract.
    const auto voucher = [&](const char* institution) {
        exec("delete from hl7_tempimport");
        writeMessage({hl7Segment("MSH", {{4, "X"}, {9, "ADT^A01"}}), "EVN|A01", "PID|1||C1",
                      hl7Segment("PV1", {{3, QString("W1^^^") + institution}})});
        const auto out =
            call("HL7_CheckVoucher",
                 {inText("@Msg", 700, a01), inInt("@AbstractID", inpatient), outChar("@Print")});
        return str(out[2].value);
    };
    EXPECT_EQ(voucher("GENHOSP"), "Y");
    // Same abstract and same event, but a PV1-3 naming GENLTC turns the answer to N.
    EXPECT_EQ(voucher("GENLTC"), "N");
}

TEST_P(ReferenceDatabaseTest, ParametersAreCheckedLikeTheDatabaseDoes)
{
    // Too many, too few, and an output asked of an input parameter.
    EXPECT_THROW(call("HL7_ClearImport", {inText("x", 1, "x")}), OvError);
    EXPECT_THROW(call("HL7_LogNotes", {inText("LogID", 20, "1")}), OvError);
    EXPECT_THROW(call("HL7_LogNotes", {outText("LogID", 20), inText("HL7Notes", 900, "x")}),
                 OvError);
    // An integer parameter given text that is no number.
    EXPECT_THROW(call("HL7_CheckVoucher",
                      {inText("@Msg", 700, ""), inInt("@AbstractID", "abc"), outChar("@Print")}),
                 OvError);
}

// The procedures as the interface reaches them: through Command, with the
// parameter lists of their callers, on rows the import writer wrote.
TEST_P(ReferenceDatabaseTest, ProceduresAnswerTheCallingConvention)
{
    // PV1-3 carries the institution, PV1-19 the encounter and PV1-44 the admission 200603310915,
    // which the keys below read back as 2006-03-31 and 09:15.
    writeMessage(
        {hl7Segment("MSH", {{4, "X"}, {9, "ADT^A01"}}), "EVN|A01", "PID|1||C100",
         hl7Segment("PV1", {{1, "1"}, {3, "W4^^^GENHOSP"}, {19, "E1"}, {44, "200603310915"}}),
         "DG1|1||I21.0"});
    // Short names for the directions and types used in the parameter lists below.
    constexpr auto Out = ParamDirection::Output;
    constexpr auto In = ParamDirection::Input;
    constexpr auto VarChar = ovhl7::ParamType::VarChar;
    constexpr auto Integer = ovhl7::ParamType::Integer;

    Command keys(connection(), "HL7_CheckValid");
    // Thirteen output parameters in the order their callers declare them; results are read back by
    // position.
    keys.append("ChartNumber", VarChar, Out, 10)
        .append("AdmitDate", VarChar, Out, 10)
        .append("AdmitTime", VarChar, Out, 5)
        .append("DischargeDate", VarChar, Out, 10)
        .append("DischargeTime", VarChar, Out, 5)
        .append("InstitutionNumber", Integer, Out, 4)
        .append("Institution", VarChar, Out, 12)
        .append("CareType", VarChar, Out, 1)
        .append("ICDType", VarChar, Out, 1)
        .append("SiteID", Integer, Out, 4)
        .append("EncounterNumber", VarChar, Out, 20)
        .append("SpecialCase", VarChar, Out, 20)
        .append("HospitalID", Integer, Out, 4);
    keys.execute();
    EXPECT_EQ(keys.nonNullText(0), "C100");
    EXPECT_EQ(keys.nonNullText(1), "2006-03-31");
    EXPECT_EQ(keys.nonNullText(2), "09:15");
    // No discharge was sent, so DischargeDate reads as an empty text.
    EXPECT_EQ(keys.nonNullText(3), "");
    EXPECT_EQ(QString::number(keys.integer(5)), "1001");
    EXPECT_EQ(keys.nonNullText(7), "A");
    EXPECT_EQ(qint16(keys.integer(9)), 1);
    EXPECT_EQ(keys.nonNullText(11), "");
    EXPECT_EQ(keys.integer(12), 1);

    Command event(connection(), "HL7_GetAssignedEvent");
    // append returns the command, so the input can be given and the result opened as a Recordset
    // in one expression.
    Recordset echo = event.append("Event", VarChar, In, 3, "A14").open();
    ASSERT_FALSE(echo.eof());
    EXPECT_EQ(echo.field("event_echo").toString(), "A08");
    EXPECT_EQ(echo.field("SpecialEcho").toString(), "C");

    Recordset tables = Command(connection(), "HL7_GetMapToTable").open();
    QStringList names;
    for (; !tables.eof(); tables.MoveNext())
        names << tables.field("MapToTable").toString().toUpper();
    // Names are upper-cased before comparing; this message maps AB_PATIENTSERVICE where the
    // earlier message mapped AB_ABSTRACT.
    EXPECT_EQ(names.join(",").toStdString(), "CM_CPI,AB_PATIENTSERVICE,AB_DIAGNOSIS");

    Command log(connection(), "HL7_LogMessage");
    log.append("LogID", VarChar, Out, 20)
        .append("TransTime", VarChar, In, 22, "2006/03/31 09:15:00")
        .append("HL7Event", VarChar, In, 10, "A01")
        .append("InstitutionNumber", VarChar, In, 10, "GENHOSP")
        .append("ChartNumber", VarChar, In, 10, "C100")
        .append("AdmitDate", VarChar, In, 20, "2006-03-31")
        .append("AdmitTime", VarChar, In, 20, "09:15")
        .append("EncounterNumber", VarChar, In, 20, "E1")
        .append("HL7Transaction", VarChar, In, 7000, "MSH|...");
    log.execute();
    EXPECT_FALSE(log.text(0).isEmpty());

    Command final(connection(), "HL7_FinalTask");
    // AbID -1 names no abstract; with error 0 the ReturnMsg is still an empty text.
    final.append("AbID", VarChar, In, 10, -1)
        .append("Event", VarChar, In, 4, "A01")
        .append("Error", Integer, In, 4, 0)
        .append("Chart", VarChar, In, 10, "C100")
        .append("CareType", VarChar, In, 2, "A")
        .append("ReturnMsg", VarChar, Out, 100);
    final.execute();
    EXPECT_EQ(final.nonNullText(5), "");
}

// This suite runs on SQLite and PostgreSQL only.
INSTANTIATE_TEST_SUITE_P(Backends, ReferenceDatabaseTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

TEST(ReferenceProceduresTest, CatalogueOfTheReferenceDatabase)
{
    // The registry holds every procedure the tests above call, plus the HL7_CheckValid_MH_DAD
    // form, and find answers nullptr for an unknown name.
    const ProcedureRegistry& r = referenceProcedures();
    for (const char* name :
         {"HL7_GetMapToTable", "HL7_CheckDatabase", "HL7_LogMessage", "HL7_LogNotes",
          "HL7_LogProcessed", "HL7_FinalTask", "HL7_GetAssignedEvent", "HL7_ClearImport",
          "HL7_CheckValid", "HL7_CheckValid_MH_DAD", "HL7_GetInvalidData", "HL7_GetSegmentID",
          "HL7_CheckVoucher"})
        EXPECT_NE(r.find(name), nullptr) << name;
    EXPECT_NE(r.find("hl7_checkvalid"), nullptr); // names ignore case, like the catalogue
    EXPECT_EQ(r.find("HL7_NoSuchProcedure"), nullptr);
}

// A SQLite file that the program's settings leave as it is (no schema).
vdb plainSqlite(const QString& home, const QString& name)
{
    // Builds settings for a SQLite file of the given name in home, with an EmbeddedSchema that has
    // nothing set but the reference procedures.
    vdb v;
    v.setBackend(Backend::SQLite);
    v.setHome(home);
    v.setDataBase(name);
    EmbeddedSchema none;
    none.procedures = &referenceProcedures();
    v.setSchema(none);
    return v;
}

TEST(ReferenceSchemaTest, EmptyDatabaseHasNoSchemaUntilCreated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Connection c;
    // Connecting leaves the file without the reference schema, so hasReferenceSchema is false
    // until createReferenceDatabase runs.
    ASSERT_TRUE(plainSqlite(dir.path(), "empty").Connected(c));
    EXPECT_FALSE(hasReferenceSchema(c));
    createReferenceDatabase(c);
    EXPECT_TRUE(hasReferenceSchema(c));
}

TEST(ReferenceSchemaTest, FailedCreationLeavesTheDatabaseAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Connection c;
    ASSERT_TRUE(plainSqlite(dir.path(), "taken").Connected(c));
    // A table of the schema that exists already makes the creation fail late.
    const QString last = ReferenceTables::tableNames().last();
    // The last table name is taken so that the failure comes only after the other tables would
    // have been made.
    sqlExecute(c, "create table " + last + " (x integer)");
    EXPECT_THROW(createReferenceDatabase(c), OvError);
    EXPECT_FALSE(hasReferenceSchema(c));
    // Afterwards only the pre-existing table remains, so the tables made before the failure are
    // gone too.
    EXPECT_EQ(c.tables().join(",").toLower().toStdString(), last.toLower().toStdString());
}

// Every event of a visit after its admission writes the visit's row of
// ab_main by abstract; read through the whole table, a site's millionth
// visit would cost a million rows a message. A file made before the index
// gets it when opened.
TEST(ReferenceSchemaTest, VisitsAreFoundByTheirAbstractThroughAnIndex)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Connection c;
    ASSERT_TRUE(plainSqlite(dir.path(), "visits").Connected(c));
    createReferenceDatabase(c);
    // Counts the plan queries so that each one carries a different comment text.
    int asked = 0;
    const auto plan = [&] {
        // A text of its own each time: a kept EXPLAIN is not planned again
        // after a schema change.
        const QString sql = QStringLiteral("explain query plan /* %1 */ update ab_main set "
                                           "HL7Event = ? where AbstractID = ?")
                                .arg(++asked);
        QStringList steps;
        // The last column of each plan row is its description; the steps are joined into one
        // string to search for the index name.
        for (const auto& row : sqlSelect(c, sql, {"A03", 1}).rows)
            steps << row.last().toString();
        return steps.join(" / ").toStdString();
    };
    EXPECT_NE(plan().find("ix_ab_main_abstract"), std::string::npos) << plan();

    sqlExecute(c, "drop index ix_ab_main_abstract");
    EXPECT_EQ(plan().find("ix_ab_main_abstract"), std::string::npos) << plan();
    // prepareReferenceConnection, run on a file lacking the index, creates it again, as the third
    // plan shows.
    prepareReferenceConnection(c);
    EXPECT_NE(plan().find("ix_ab_main_abstract"), std::string::npos) << plan();
}

} // namespace
} // namespace ovhl7::test
