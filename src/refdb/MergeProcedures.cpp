// Merge, link and move events. Each procedure takes only its Msg output and
// reads the identifiers from the current message's import rows:
//
//   surviving chart      PID-3.1          prior chart        MRG-1.1
//   surviving encounter  PV1-19.1         prior encounter    MRG-5.1
//   prior person         MRG-4.1, the health card number of an entry
//   hospital             of the institution the message names (PV1-3.4,
//                        PV1-39, MSH-4)
//
// HL7_A18 (A18, A34, A40) merges the prior chart into the surviving one: its
// visits and programme records move, its index entry goes (kept aside so
// that HL7_A37 can undo the merge). HL7_A35 changes an encounter number,
// HL7_A36 does both, HL7_A39 merges the chart of the prior person (found by
// health card number) into the surviving chart, HL7_A45 moves one visit to
// the surviving chart. A step that names what does not exist answers
// "Error: ..." and changes nothing.

#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/ClientIndexEntry.h"
#include "refdb/ImportedMessage.h"
#include "refdb/Institution.h"
#include "refdb/MessageFields.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

// The tables that hold a chart's records, with their keys.
struct ChartTable
{
    const char* table;
    const char* key;
};
const ChartTable chartTables[] = {
    {"AB_abstract", "AbstractID"}, {"ab_main", "UniversalID"},   {"CC_Admission", "RecordID"},
    {"RH_Assessment", "RecordID"}, {"MH_Admission", "RecordID"}, {"CRS_Admission", "RecordID"},
    {"PL_PullList", "PullListID"},
};

// A refusal: the procedure's Msg, with nothing changed.
struct Refusal
{
    QString text;
};

struct MergeMessage
{
    QString chart, priorChart, encounter, priorEncounter, priorPerson, event;
    qint32 hospital = 0;
};

MergeMessage read(Connection& c)
{
    const ImportedMessage m = ImportedMessage::load(c);
    const MessageFields f = MessageFields::current(c);
    MergeMessage mm;
    mm.chart = f.chartNumber;
    mm.priorChart = f.priorChartNumber;
    mm.encounter = f.encounterNumber;
    mm.priorEncounter = f.priorEncounterNumber;
    mm.priorPerson = m.value(QStringLiteral("MRG"), 4).trimmed();
    mm.event = f.event;
    if (const auto inst = Institution::find(c, f.institution))
        mm.hospital = inst->hospitalId;
    else
        throw Refusal{QStringLiteral("Error: Unknown InstitutionNumber(%1).").arg(f.institution)};
    return mm;
}

qint32 requireEntry(Connection& c, const QString& chart, qint32 hospital, const char* role)
{
    if (chart.isEmpty())
        throw Refusal{QStringLiteral("Error: Missing %1 chart number.").arg(QLatin1String(role))};
    const auto id = ClientIndexEntry::find(c, chart, hospital);
    if (!id)
        throw Refusal{QStringLiteral("Error: %1 ChartNumber(%2) does not exist in CPI.")
                          .arg(QLatin1String(role), chart)};
    return *id;
}

qint32 history(Connection& c, const MergeMessage& m, const QString& priorChart, qint32 priorId,
               qint32 id)
{
    return sqlScalar(c,
                     QStringLiteral("insert into CM_MergeHistory (HL7Event, HospitalID, "
                                    "PriorChartNumber, ChartNumber, PriorEncounterNumber, "
                                    "EncounterNumber, PriorPatientID, PatientID, MergedOn) "
                                    "values (?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP) "
                                    "returning MergeID"),
                     {m.event, m.hospital, priorChart, m.chart, m.priorEncounter, m.encounter,
                      priorId, id})
        .toInt();
}

// Moves the records of the prior chart that the filter selects to the
// surviving chart, remembering each for an unmerge.
int moveRecords(Connection& c, qint32 mergeId, const QString& priorChart, const QString& chart,
                qint32 patientId, qint32 hospital, const QString& encounter = {})
{
    int moved = 0;
    for (const ChartTable& t : chartTables) {
        const QString table = QLatin1String(t.table);
        const QString key = QLatin1String(t.key);
        QString where = QStringLiteral(" where ChartNumber = ? and coalesce(HospitalID, 0) = ?");
        QVariantList values{priorChart, hospital};
        if (!encounter.isEmpty()) {
            if (table == QLatin1String("PL_PullList"))
                continue; // appointments are not visits
            where += QStringLiteral(" and EncounterNumber = ?");
            values << encounter;
        }
        const ResultSet keys =
            sqlSelect(c, QStringLiteral("select %1 from %2").arg(key, table) + where, values);
        for (const auto& r : keys.rows) {
            sqlExecute(c,
                       QStringLiteral("insert into CM_MergedRecord (MergeID, TableName, RecordID) "
                                      "values (?, ?, ?)"),
                       {mergeId, table, r[0]});
            sqlExecute(c,
                       QStringLiteral("update %1 set ChartNumber = ?, PatientID = ? where %2 = ?")
                           .arg(table, key),
                       {chart, patientId, r[0]});
            ++moved;
        }
    }
    return moved;
}

const QString cpiColumns = QStringLiteral(
    "PatientID, ChartNumber, HospitalID, LastName, FirstName, MiddleName, BirthDate, Gender, "
    "HealthCardNumber, HealthCardProvince, Address, City, Province, PostalCode, Phone, "
    "LastHL7Event, LastUpdated");

// The prior chart's records and index entry go to the surviving chart.
void mergeCharts(Connection& c, const MergeMessage& m, const QString& priorChart, qint32 priorId,
                 qint32 id)
{
    if (priorId == id)
        throw Refusal{
            QStringLiteral("Error: ChartNumber(%1) cannot be merged into itself.").arg(m.chart)};
    const qint32 mergeId = history(c, m, priorChart, priorId, id);
    moveRecords(c, mergeId, priorChart, m.chart, id, m.hospital);
    sqlExecute(c,
               QStringLiteral("insert into CM_MergedCPI (MergeID, %1) select ?, %1 from CM_CPI "
                              "where PatientID = ?")
                   .arg(cpiColumns),
               {mergeId, priorId});
    sqlExecute(c, QStringLiteral("delete from CM_CPI where PatientID = ?"), {priorId});
}

// Records of the chart (or of the charts named) that have the encounter.
int countVisit(Connection& c, const QStringList& charts, qint32 hospital, const QString& encounter)
{
    int n = 0;
    for (const ChartTable& t : chartTables) {
        if (QLatin1String(t.table) == QLatin1String("PL_PullList"))
            continue;
        for (const QString& chart : charts)
            n += sqlScalar(c,
                           QStringLiteral("select count(*) from %1 where ChartNumber = ? and "
                                          "coalesce(HospitalID, 0) = ? and EncounterNumber = ?")
                               .arg(QLatin1String(t.table)),
                           {chart, hospital, encounter})
                     .toInt();
    }
    return n;
}

void requireVisit(Connection& c, const QStringList& charts, const MergeMessage& m,
                  const QString& encounter)
{
    if (encounter.isEmpty())
        throw Refusal{QStringLiteral("Error: Missing EncounterNumber.")};
    if (countVisit(c, charts, m.hospital, encounter) == 0)
        throw Refusal{QStringLiteral("Error: EncounterNumber(%1) not found for ChartNumber(%2).")
                          .arg(encounter, charts.join(QStringLiteral(", ")))};
}

void changeEncounter(Connection& c, const MergeMessage& m)
{
    if (m.encounter.isEmpty())
        throw Refusal{QStringLiteral("Error: Missing EncounterNumber.")};
    for (const ChartTable& t : chartTables) {
        if (QLatin1String(t.table) == QLatin1String("PL_PullList"))
            continue;
        sqlExecute(c,
                   QStringLiteral("update %1 set EncounterNumber = ? where "
                                  "ChartNumber = ? and coalesce(HospitalID, 0) = ? "
                                  "and EncounterNumber = ?")
                       .arg(QLatin1String(t.table)),
                   {m.encounter, m.chart, m.hospital, m.priorEncounter});
    }
}

void a18(Connection& c, const MergeMessage& m)
{
    const qint32 priorId = requireEntry(c, m.priorChart, m.hospital, "Prior");
    const qint32 id = requireEntry(c, m.chart, m.hospital, "Surviving");
    mergeCharts(c, m, m.priorChart, priorId, id);
}

void a35(Connection& c, const MergeMessage& m)
{
    if (m.priorEncounter.isEmpty())
        throw Refusal{QStringLiteral("Error: Missing prior EncounterNumber (MRG-5).")};
    const qint32 id = requireEntry(c, m.chart, m.hospital, "Surviving");
    requireVisit(c, {m.chart}, m, m.priorEncounter);
    changeEncounter(c, m);
    history(c, m, m.chart, id, id);
}

void a36(Connection& c, const MergeMessage& m)
{
    const bool merging = !m.priorChart.isEmpty() && m.priorChart != m.chart;
    QStringList charts{m.chart};
    if (merging) {
        requireEntry(c, m.priorChart, m.hospital, "Prior");
        charts.prepend(m.priorChart);
    }
    requireEntry(c, m.chart, m.hospital, "Surviving");
    if (m.encounter.isEmpty())
        throw Refusal{QStringLiteral("Error: Missing EncounterNumber.")};
    requireVisit(c, charts, m, m.priorEncounter);
    if (merging)
        a18(c, m);
    changeEncounter(c, m);
}

// The person's entry: by health card number in the hospital.
void a39(Connection& c, const MergeMessage& m)
{
    if (m.priorPerson.isEmpty())
        throw Refusal{QStringLiteral("Error: Missing prior person identifier (MRG-4).")};
    const ResultSet prior = sqlSelect(
        c,
        QStringLiteral("select PatientID, ChartNumber from CM_CPI where HealthCardNumber = ? "
                       "and HospitalID = ? order by PatientID"),
        {m.priorPerson, m.hospital});
    if (prior.rows.isEmpty())
        throw Refusal{
            QStringLiteral("Error: Person(%1) does not exist in CPI.").arg(m.priorPerson)};
    const qint32 id = requireEntry(c, m.chart, m.hospital, "Surviving");
    mergeCharts(c, m, prior.rows[0][1].toString(), prior.rows[0][0].toInt(), id);
}

// Undoes the last merge of the prior chart into the surviving one.
void a37(Connection& c, const MergeMessage& m)
{
    const ResultSet merge = sqlSelect(
        c,
        QStringLiteral("select MergeID, PriorChartNumber, PriorPatientID from CM_MergeHistory "
                       "where ChartNumber = ? and PriorChartNumber = ? and HospitalID = ? "
                       "and UndoneOn is null and PriorPatientID <> PatientID "
                       "order by MergeID desc limit 1"),
        {m.chart, m.priorChart, m.hospital});
    if (merge.rows.isEmpty())
        throw Refusal{QStringLiteral("Error: No merge of ChartNumber(%1) into ChartNumber(%2) "
                                     "to undo.")
                          .arg(m.priorChart, m.chart)};
    const qint32 mergeId = merge.rows[0][0].toInt();
    const QString priorChart = merge.rows[0][1].toString();
    const qint32 priorId = merge.rows[0][2].toInt();
    if (ClientIndexEntry::find(c, priorChart, m.hospital))
        throw Refusal{
            QStringLiteral("Error: ChartNumber(%1) exists in CPI again.").arg(priorChart)};
    sqlExecute(c,
               QStringLiteral("insert into CM_CPI (%1) select %1 from CM_MergedCPI "
                              "where MergeID = ?")
                   .arg(cpiColumns),
               {mergeId});
    const ResultSet moved = sqlSelect(
        c, QStringLiteral("select TableName, RecordID from CM_MergedRecord where MergeID = ?"),
        {mergeId});
    for (const auto& r : moved.rows) {
        for (const ChartTable& t : chartTables) {
            if (r[0].toString() != QLatin1String(t.table))
                continue;
            sqlExecute(c,
                       QStringLiteral("update %1 set ChartNumber = ?, PatientID = ? where %2 = ?")
                           .arg(QLatin1String(t.table), QLatin1String(t.key)),
                       {priorChart, priorId, r[1]});
        }
    }
    sqlExecute(c, QStringLiteral("delete from CM_MergedCPI where MergeID = ?"), {mergeId});
    sqlExecute(c,
               QStringLiteral("update CM_MergeHistory set UndoneOn = CURRENT_TIMESTAMP "
                              "where MergeID = ?"),
               {mergeId});
}

// The visit of the prior encounter (MRG-5, else PV1-19) moves from the
// prior chart to the surviving one.
void a45(Connection& c, const MergeMessage& m)
{
    const qint32 priorId = requireEntry(c, m.priorChart, m.hospital, "Prior");
    const qint32 id = requireEntry(c, m.chart, m.hospital, "Surviving");
    const QString visit = m.priorEncounter.isEmpty() ? m.encounter : m.priorEncounter;
    requireVisit(c, {m.priorChart}, m, visit);
    const qint32 mergeId = history(c, m, m.priorChart, priorId, id);
    moveRecords(c, mergeId, m.priorChart, m.chart, id, m.hospital, visit);
}

using Step = void (*)(Connection&, const MergeMessage&);

// Every step checks what it needs before it writes, so a refusal leaves the
// database as it was.
void run(ProcedureCall& call, const char* name, Step step)
{
    ProcArgs a(call, QLatin1String(name),
               {{"Msg", ParamType::VarChar, ParamDirection::Output, 100}});
    try {
        step(call.connection, read(call.connection));
        a.setText(0, QString());
    } catch (const Refusal& r) {
        a.setText(0, r.text);
    }
}

} // namespace

void addMergeProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("HL7_A18"), [](ProcedureCall& c) { run(c, "HL7_A18", a18); });
    registry.add(QStringLiteral("HL7_A35"), [](ProcedureCall& c) { run(c, "HL7_A35", a35); });
    registry.add(QStringLiteral("HL7_A36"), [](ProcedureCall& c) { run(c, "HL7_A36", a36); });
    registry.add(QStringLiteral("HL7_A37"), [](ProcedureCall& c) { run(c, "HL7_A37", a37); });
    registry.add(QStringLiteral("HL7_A39"), [](ProcedureCall& c) { run(c, "HL7_A39", a39); });
    registry.add(QStringLiteral("HL7_A45"), [](ProcedureCall& c) { run(c, "HL7_A45", a45); });
}

} // namespace ovhl7
