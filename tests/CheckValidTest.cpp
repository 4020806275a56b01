// HL7_CheckValid and HL7_CheckValid_MH_DAD: the message keys that the
// reference database extracts from the import rows, on every backend.

#include "ReferenceDbFixture.h"
#include "db/Command.h"
#include "db/OvError.h"
#include "db/Recordset.h"
#include "refdb/ReferenceSchema.h"
#include "support/SampleMessages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <map>

namespace ovhl7::test {
namespace {

using Fields = std::initializer_list<std::pair<int, QString>>;

// Puts the facility in MSH-4 and the message type in MSH-9; the other fields are fixed so that
// only these vary between cases.
QString msh(const QString& facility, const QString& type = QStringLiteral("ADT^A01"))
{
    return hl7Segment("MSH",
                      {{3, "ADT"}, {4, facility}, {9, type}, {10, "1"}, {11, "P"}, {12, "2.3"}});
}
// Extra fields are spliced in by splitting on '|', where parts[n] is field n. Empty parts are
// appended until index n exists. For example, the base line splits into 6 parts, so a field 19
// adds 14 empty ones.
QString pid(const QString& identifiers, Fields more = {})
{
    QString line = hl7Segment("PID", {{1, "1"}, {3, identifiers}, {5, "DOE^JOHN"}});
    for (const auto& [n, v] : more) {
        QStringList parts = line.split(u'|');
        while (parts.size() <= n)
            parts << QString();
        parts[n] = v;
        line = parts.join(u'|');
    }
    return line;
}
// Location goes in PV1-3, encounter in PV1-19 (default E555), admit time in PV1-44 and discharge
// time in PV1-45.
QString pv1(const QString& location, const QString& admit, const QString& discharge = {},
            const QString& encounter = QStringLiteral("E555"))
{
    return hl7Segment(
        "PV1", {{1, "1"}, {2, "I"}, {3, location}, {19, encounter}, {44, admit}, {45, discharge}});
}

// The fields follow the order of the outputs in checkValidParams. hospitalId is only compared when
// the thirteenth output is present.
struct Keys
{
    QString chart, admitDate, admitTime, dischargeDate, dischargeTime;
    int institutionNumber;
    QString institution, careType, icdType;
    int siteId;
    QString encounter, specialCase;
    int hospitalId;
};

// A named import message, as its segment lines, together with the keys it must yield.
struct Case
{
    const char* name;
    QStringList lines;
    Keys expected;
};

// clang-format off
const Case cases[] = {
    {"acute admission, facility of the patient's location",
     {msh("SENDER"), "EVN|A01", pid("C100^^^GEN^MR~HC999^^^ON^JHN"), pv1("W4^401^1^GENHOSP", "200603310915")},
     {"C100", "2006-03-31", "09:15", "", "", 1001, "GENHOSP", "A", "X", 1, "E555", "", 1}},
    {"sending facility when the visit names none",
     {msh("GENER"), pid("C101"), pv1("ER^^^", "200604010200")},
     {"C101", "2006-04-01", "02:00", "", "", 1002, "GENER", "B", "X", 1, "E555", "", 1}},
    {"servicing facility before the sending facility",
     {msh("GENER"), pid("C102"), hl7Segment("PV1", {{1, "1"}, {19, "E1"}, {39, "GENDS"}, {44, "200604011000"}})},
     {"C102", "2006-04-01", "10:00", "", "", 1003, "GENDS", "D", "X", 1, "E1", "", 1}},
    {"institution by number",
     {msh("X"), pid("C103"), pv1("^^^1005", "20060401")},
     {"C103", "2006-04-01", "", "", "", 1005, "1005", "K", "X", 2, "E555", "", 1}},
    {"institution code ignores case and is returned as received",
     {msh("X"), pid("C104"), pv1("^^^genhosp", "200604011000")},
     {"C104", "2006-04-01", "10:00", "", "", 1001, "genhosp", "A", "X", 1, "E555", "", 1}},
    {"unknown institution",
     {msh("NOWHERE"), pid("C105"), pv1("W1", "200604011000")},
     {"C105", "2006-04-01", "10:00", "", "", -1, "NOWHERE", "", "", 0, "E555", "", 0}},
    {"admitted before the lockdown date",
     {msh("X"), pid("C106"), pv1("^^^NORTHHOSP", "200503152300")},
     {"C106", "2005-03-15", "23:00", "", "", 2001, "NORTHHOSP", "A", "X", 1, "E555", "LockDown", 2}},
    {"admitted on the lockdown date",
     {msh("X"), pid("C107"), pv1("^^^NORTHHOSP", "200504010800", "200504020900")},
     {"C107", "2005-04-01", "08:00", "2005-04-02", "09:00", 2001, "NORTHHOSP", "A", "X", 1, "E555", "", 2}},
    {"mental health abstracted as acute too",
     {msh("X"), pid("C108"), pv1("^^^GENMH", "200603311200")},
     {"C108", "2006-03-31", "12:00", "", "", 1007, "GENMH", "M", "X", 1, "E555", "MHtoDAD", 1}},
    {"mental health kept apart",
     {msh("X"), pid("C109"), pv1("^^^NORTHMH", "200603311200")},
     {"C109", "2006-03-31", "12:00", "", "", 2002, "NORTHMH", "M", "X", 1, "E555", "", 2}},
    {"no chart number",
     {msh("GENHOSP"), hl7Segment("PID", {{1, "1"}, {5, "DOE^JANE"}}), pv1("W1", "200604011000")},
     {"", "2006-04-01", "10:00", "", "", 1001, "GENHOSP", "A", "X", 1, "E555", "", 1}},
    {"chart number of the HL7 null",
     {msh("GENHOSP"), pid("\"\""), pv1("W1", "200604011000")},
     {"", "2006-04-01", "10:00", "", "", 1001, "GENHOSP", "A", "X", 1, "E555", "", 1}},
    {"discharge of the HL7 null",
     {msh("GENHOSP"), pid("C110"), pv1("W1", "200604011000", "\"\"")},
     {"C110", "2006-04-01", "10:00", "\"\"", "\"\"", 1001, "GENHOSP", "A", "X", 1, "E555", "", 1}},
    {"seconds and time zone dropped",
     {msh("GENHOSP"), pid("C111"), pv1("W1", "20060331091530+0500", "200604021130")},
     {"C111", "2006-03-31", "09:15", "2006-04-02", "11:30", 1001, "GENHOSP", "A", "X", 1, "E555", "", 1}},
    {"time stamp that is no date",
     {msh("GENHOSP"), pid("C112"), pv1("W1", "20061340", "2006")},
     {"C112", "", "", "", "", 1001, "GENHOSP", "A", "X", 1, "E555", "", 1}},
    {"chart number from the first repetition",
     {msh("GENHOSP"), pid("C113^^^GEN^MR~C999^^^GEN^MR"), pv1("W1", "200604011000")},
     {"C113", "2006-04-01", "10:00", "", "", 1001, "GENHOSP", "A", "X", 1, "E555", "", 1}},
    {"segment ids as written in lower case",
     {msh("X"), "pid|1||c114", "pv1|1|I|^^^GENHOSP||||||||||||||||E9"},
     {"c114", "", "", "", "", 1001, "GENHOSP", "A", "X", 1, "E9", "", 1}},
    {"chart number longer than its key",
     {msh("GENHOSP"), pid("123456789012345"), pv1("W1", "200604011000")},
     {"1234567890", "2006-04-01", "10:00", "", "", 1001, "GENHOSP", "A", "X", 1, "E555", "", 1}},
    {"appointment from the scheduling segment",
     {msh("GENCLINIC", "SIU^S12"), hl7Segment("SCH", {{1, "P77"}, {2, "F88"}, {11, "^^^200604101030"}}),
      pid("C115"), hl7Segment("AIL", {{1, "1"}, {3, "^^^GENRECORDS"}})},
     {"C115", "2006-04-10", "10:30", "", "", 1009, "GENRECORDS", "P", "X", 1, "F88", "", 1}},
    {"appointment from TQ1 when SCH-11 is empty",
     {msh("GENRECORDS", "SIU^S14"), hl7Segment("SCH", {{1, "P78"}}),
      hl7Segment("TQ1", {{1, "1"}, {7, "20060411083000"}}), pid("C116")},
     {"C116", "2006-04-11", "08:30", "", "", 1009, "GENRECORDS", "P", "X", 1, "P78", "", 1}},
    {"hip replacement in a registry institution",
     {msh("GENHOSP"), pid("C117"), pv1("W1", "200604011000"), "PR1|1||1.VA.53.LA-PN-N^Hip"},
     {"C117", "2006-04-01", "10:00", "", "", 1001, "GENHOSP", "A", "X", 1, "E555", "CJRR", 1}},
    {"other intervention in a registry institution",
     {msh("GENHOSP"), pid("C118"), pv1("W1", "200604011000"), "PR1|1||1.NT.89.LA"},
     {"C118", "2006-04-01", "10:00", "", "", 1001, "GENHOSP", "A", "X", 1, "E555", "", 1}},
    {"special A08 names the visit by health card",
     {msh("GENER", "ADT^A08"), "EVN|A08", pid("C119~HC555^^^ON^JHN"), pv1("ER", "")},
     {"C119", "", "", "", "", 1002, "GENER", "B", "X", 1, "E555", "HC555", 1}},
    {"special A08 without health card",
     {msh("GENER", "ADT^A08"), "EVN|A08", pid("C120"), pv1("ER", "")},
     {"C120", "", "", "", "", 1002, "GENER", "B", "X", 1, "E555", "#&#&", 1}},
    {"A01 without admit date is no special A08",
     {msh("GENER", "ADT^A01"), "EVN|A01", pid("C121"), pv1("ER", "")},
     {"C121", "", "", "", "", 1002, "GENER", "B", "X", 1, "E555", "", 1}},
    {"no import rows at all",
     {},
     {"", "", "", "", "", -1, "", "", "", 0, "", "", 0}},
};
// clang-format on

QVector<Parameter> checkValidParams(bool withHospital)
{
    // The sizes cut the text outputs. For example, ChartNumber has size 10, so the case "chart
    // number longer than its key" sends "123456789012345" and expects "1234567890".
    QVector<Parameter> p{outText("ChartNumber", 10),     outText("AdmitDate", 10),
                         outText("AdmitTime", 5),        outText("DischargeDate", 10),
                         outText("DischargeTime", 5),    outInt("InstitutionNumber"),
                         outText("Institution", 12),     outText("CareType", 1),
                         outText("ICDType", 1),          outInt("SiteID"),
                         outText("EncounterNumber", 20), outText("SpecialCase", 20)};
    // HospitalID is the thirteenth output, taken only by HL7_CheckValid. HL7_CheckValid_MH_DAD has
    // twelve outputs.
    if (withHospital)
        p << outInt("HospitalID");
    return p;
}

std::string text(const Parameter& p)
{
    // Compares as std::string so that gtest prints the texts when a check fails.
    return p.value.toString().toStdString();
}

// The outputs never hold a null: the interface converts every one.
void expectNoNull(const QVector<Parameter>& out)
{
    // Both an invalid QVariant and a null one count as a null output here.
    for (const Parameter& p : out)
        EXPECT_TRUE(p.value.isValid() && !p.value.isNull()) << p.name.toStdString();
}

void expectKeys(const QVector<Parameter>& out, const Keys& k, bool withHospital)
{
    // The indexes are the positions fixed by checkValidParams: 0 ChartNumber through 11
    // SpecialCase, and 12 HospitalID.
    EXPECT_EQ(text(out[0]), k.chart.toStdString());
    EXPECT_EQ(text(out[1]), k.admitDate.toStdString());
    EXPECT_EQ(text(out[2]), k.admitTime.toStdString());
    EXPECT_EQ(text(out[3]), k.dischargeDate.toStdString());
    EXPECT_EQ(text(out[4]), k.dischargeTime.toStdString());
    EXPECT_EQ(out[5].value.toInt(), k.institutionNumber);
    EXPECT_EQ(text(out[6]), k.institution.toStdString());
    EXPECT_EQ(text(out[7]), k.careType.toStdString());
    EXPECT_EQ(text(out[8]), k.icdType.toStdString());
    EXPECT_EQ(out[9].value.toInt(), k.siteId);
    EXPECT_EQ(text(out[10]), k.encounter.toStdString());
    EXPECT_EQ(text(out[11]), k.specialCase.toStdString());
    if (withHospital) {
        EXPECT_EQ(out[12].value.toInt(), k.hospitalId);
    }
    expectNoNull(out);
}

using CheckValidTest = ReferenceDbTest;

// The import table is emptied before each case so that no rows of the previous message are mixed
// in. SCOPED_TRACE names the case in any failure.
TEST_P(CheckValidTest, ExtractsKeysFromImportRows)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("delete from hl7_tempimport");
        writeMessage(c.lines);
        expectKeys(call("HL7_CheckValid", checkValidParams(true)), c.expected, true);
    }
}

TEST_P(CheckValidTest, SpecialA08TakesAdmissionOfLatestVisitForHealthCard)
{
    // Ties chart C119 at hospital 1 to the health card HC555 that the A08 message carries in its
    // second PID-3 repetition.
    exec("insert into CM_CPI (ChartNumber, HospitalID, HealthCardNumber) values (?, ?, ?)",
         {"C119", 1, "HC555"});
    // Two visits at institution 1002, the one the GENER facility maps to. The expected admission
    // is the later of these, 2006-03-20 14:45.
    for (const auto& [date, time] : {std::pair{"2006-03-01", "08:00"}, {"2006-03-20", "14:45"}})
        exec("insert into AB_abstract (ChartNumber, HospitalID, InstitutionNumber, AdmitDate, "
             "AdmitTime) values (?, ?, ?, ?, ?)",
             {"C119", 1, 1002, date, time});
    // A later visit elsewhere does not count.
    exec("insert into AB_abstract (ChartNumber, HospitalID, InstitutionNumber, AdmitDate, "
         "AdmitTime) values (?, ?, ?, ?, ?)",
         {"C119", 1, 1001, "2006-03-25", "09:00"});
    // The admit date is empty, so the admission can only come from the stored visits.
    writeMessage({msh("GENER", "ADT^A08"), "EVN|A08", pid("C119~HC555^^^ON^JHN"), pv1("ER", "")});
    expectKeys(
        call("HL7_CheckValid", checkValidParams(true)),
        {"C119", "2006-03-20", "14:45", "", "", 1002, "GENER", "B", "X", 1, "E555", "HC555", 1},
        true);
}

TEST_P(CheckValidTest, MentalHealthForAcuteAbstractsTakesAcuteInstitution)
{
    // HL7_CheckValid gives GENMH as 1007 with care type M and the special case MHtoDAD. This
    // variant gives 1001 with care type A instead. The hospitalId of 0 is never compared, because
    // withHospital is false.
    writeMessage({msh("X"), pid("C200"), pv1("^^^GENMH", "200603311200")});
    expectKeys(call("HL7_CheckValid_MH_DAD", checkValidParams(false)),
               {"C200", "2006-03-31", "12:00", "", "", 1001, "GENMH", "A", "X", 1, "E555", "", 0},
               false);

    exec("delete from hl7_tempimport");
    // NORTHMH keeps its own number 2002 and care type M through this variant.
    writeMessage({msh("X"), pid("C201"), pv1("^^^NORTHMH", "200603311200")});
    expectKeys(call("HL7_CheckValid_MH_DAD", checkValidParams(false)),
               {"C201", "2006-03-31", "12:00", "", "", 2002, "NORTHMH", "M", "X", 1, "E555", "", 0},
               false);
}

TEST_P(CheckValidTest, MentalHealthWithoutAcuteInstitutionKeepsItsNumberAsAcute)
{
    // With no DADInstitutionNumber set, GENMH keeps 1007 but is still reported with care type A.
    exec("update HL7_Institution set DADInstitutionNumber = null where InstitutionCode = 'GENMH'");
    writeMessage({msh("X"), pid("C202"), pv1("^^^GENMH", "200603311200")});
    expectKeys(call("HL7_CheckValid_MH_DAD", checkValidParams(false)),
               {"C202", "2006-03-31", "12:00", "", "", 1007, "GENMH", "A", "X", 1, "E555", "", 0},
               false);
}

TEST_P(CheckValidTest, RefusesParameterListsOfAnotherShape)
{
    // The MH_DAD list (twelve) is one short for HL7_CheckValid, and the
    // other way round one too many.
    EXPECT_THROW(call("HL7_CheckValid", checkValidParams(false)), OvError);
    EXPECT_THROW(call("HL7_CheckValid_MH_DAD", checkValidParams(true)), OvError);
}

// Every public sample message, stored as the parser stores it, gives keys
// through the calling convention: no failure, no null output, and for a
// few well-known ones the keys at their HL7 positions.
TEST(CheckValidSamplesTest, EverySampleGivesItsKeys)
{
    // An empty result means neither tests/data/samples nor the environment variable gave a
    // directory. The test stops rather than passing with no files.
    const QString samples = samplesDir();
    ASSERT_FALSE(samples.isEmpty())
        << "the sample messages are missing: tests/data/samples, or $OVHL7_SAMPLES_DIR";
    // The samples are run on SQLite only; the parameterised suite covers the backends.
    TestDatabase db(Backend::SQLite, referenceSchema());
    OVHL7_REQUIRE_DATABASE(db);
    const std::map<QString, QStringList> known = {
        // file: chart, admit date, admit time, institution, encounter
        {"wikipedia_A01.hl7", {"56782445", "2006-05-29", "09:00", "UABH", ""}},
        {"ADT-A01-02.hl7", {"PATID1234", "2015-02-08", "11:34", "HOMERTON UNI", "40007716"}},
        // PV1-39 (servicing facility) holds the text "MSH" there: it wins over MSH-4.
        {"ADT04-23.hl7", {"123456789", "2001-01-01", "00:00", "MSH", "0123456789"}},
    };
    int files = 0;
    QDirIterator it(samples, {QStringLiteral("*.hl7")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++files;
        // Each file starts from an empty import, cleared through the procedure rather than a
        // delete.
        Command(db.connection(), "HL7_ClearImport").execute();
        writeMessageText(db.connection(), QString::fromUtf8(file.readAll()));

        // The call is built parameter by parameter, the same way the program builds its calls,
        // rather than through the fixture's call helper.
        Command keys(db.connection(), "HL7_CheckValid");
        for (const Parameter& p : checkValidParams(true))
            keys.append(p.name, p.type, p.direction, p.size);
        ASSERT_NO_THROW(keys.execute());
        // All 13 outputs, indexes 0 to 12, must be non-null.
        for (int i = 0; i < 13; ++i)
            EXPECT_FALSE(keys.output(i).isNull()) << i;
        Recordset invalid = Command(db.connection(), "HL7_GetInvalidData").open();
        // Rows of invalid data are allowed, but only as warnings.
        for (; !invalid.eof(); invalid.MoveNext())
            EXPECT_TRUE(invalid.field("ErrorMessage").toString().startsWith("Warning: "));
        EXPECT_NO_THROW(Command(db.connection(), "HL7_GetMapToTable").open());

        // Only the files listed in known get their keys checked; every other file only has to run
        // cleanly.
        const auto expected = known.find(QFileInfo(path).fileName());
        if (expected == known.end())
            continue;
        const QStringList& k = expected->second;
        EXPECT_EQ(keys.text(0).toStdString(), k[0].toStdString());
        EXPECT_EQ(keys.text(1).toStdString(), k[1].toStdString());
        EXPECT_EQ(keys.text(2).toStdString(), k[2].toStdString());
        EXPECT_EQ(keys.text(6).toStdString(), k[3].toStdString());
        EXPECT_EQ(keys.text(10).toStdString(), k[4].toStdString());
        // Returns -1, as for the "unknown institution" case, because no sample names a demo
        // institution.
        EXPECT_EQ(keys.integer(5), -1); // no sample names a demo institution
    }
    // The count guards against a nearly empty sample directory passing unnoticed.
    EXPECT_GT(files, 30);
}

INSTANTIATE_TEST_SUITE_P(Backends, CheckValidTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
} // namespace ovhl7::test
