// The client index as the interface reaches it: the lookup and the edit of
// an entry (HL7_GetPatientID, HL7_EditCPI), the daily volume counts
// (HL7_CPIVolumeUpdate, HL7_CPIVolumeCreate), and the small lookups the
// abstract mappings need (HL7_GetInstitutionNumber, HL7_GetProviderType,
// HL7_GetProviderService, HL7_GetMaxOcc).

#include "db/Cached.h"
#include "db/OvError.h"
#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/ClientIndexEntry.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

constexpr auto In = ParamDirection::Input;
constexpr auto Out = ParamDirection::Output;
constexpr auto InOut = ParamDirection::InputOutput;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// -1 when the chart has no entry in the hospital.
void getPatientId(ProcedureCall& call)
{
    // Parameters are addressed by their position in this list: 0 the chart, 1 the output
    // identifier, 2 the hospital.
    ProcArgs a(
        call, QStringLiteral("HL7_GetPatientID"),
        {{"@Chart", VarChar, In, 10}, {"@PatID", Integer, Out, 4}, {"HospitalID", Integer, In, 4}});
    // The chart is trimmed and a missing hospital counts as 0, as in editCpi.
    const auto id =
        ClientIndexEntry::find(call.connection, a.text(0).trimmed(), a.integer(2).value_or(0));
    a.setInteger(1, id.value_or(-1));
}

// PatID -1 (or no entry with that identifier's chart yet): the entry is
// created; otherwise it is updated from the message.
void editCpi(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_EditCPI"),
               {{"PatID", VarChar, InOut, 10},
                {"Chart", VarChar, In, 10},
                {"HospitalID", Integer, In, 4}});
    const qint32 given = a.integer(0).value_or(-1);
    // Only a positive identifier is taken as existing: -1, 0 or a missing value passes none, and
    // edit then looks the chart up itself before deciding to create.
    const std::optional<qint32> existing = given > 0 ? std::optional<qint32>(given) : std::nullopt;
    const qint32 id = ClientIndexEntry::edit(call.connection, existing, a.text(1).trimmed(),
                                             a.integer(2).value_or(0));
    // The identifier goes back as text through the same in-out parameter.
    a.setText(0, QString::number(id));
}

// Shared by both volume procedures: name only labels the call's parameters, and created picks the
// counter column.
void volume(ProcedureCall& call, const char* name, bool created)
{
    ProcArgs a(call, QLatin1String(name),
               {{"Msg", VarChar, Out, 50}, {"HospitalID", Integer, In, 4}});
    const qint32 hospital = a.integer(1).value_or(0);
    // Empty text on success; for hospital 7, absent from HL7_Hospital, the output reads Warning:
    // No CPI volume for HospitalID(7).
    a.setText(0, ClientIndexEntry::count(call.connection, hospital, created)
                     ? QString()
                     : QStringLiteral("Warning: No CPI volume for HospitalID(%1).").arg(hospital));
}

void getInstitutionNumber(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_GetInstitutionNumber"),
               {{"AbstractID", Integer, In, 4}, {"InstitutionString", VarChar, Out, 12}});
    // A missing AbstractID is bound as -1; when no abstract or institution row matches, the null
    // result becomes empty text.
    const QVariant code = sqlScalar(
        call.connection,
        QStringLiteral("select i.InstitutionCode from AB_abstract a join HL7_Institution i "
                       "on i.InstitutionNumber = a.InstitutionNumber where a.AbstractID = ?"),
        {a.integer(0).value_or(-1)});
    a.setText(1, code.toString().trimmed());
}

// Null when the value has no code.
void getProviderType(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_GetProviderType"),
               {{"CihiValue", VarChar, In, 12}, {"Code", Integer, Out, 4}});
    const QString value = a.text(0).trimmed();
    // The whole table is read through the cache and searched in memory; the first row whose
    // CihiValue equals the trimmed input wins.
    const ResultSet types =
        cachedSelect(call.connection, {QByteArrayLiteral("hl7_providertype")},
                     QStringLiteral("select CihiValue, Code from HL7_ProviderType"));
    for (const QVector<QVariant>& r : types.rows) {
        if (r[0].toString() == value) {
            // A matching row with a null Code leaves the output null, the same as no match.
            if (!r[1].isNull())
                a.setInteger(1, r[1].toInt());
            break;
        }
    }
}

// The provider's service at the site, else the service last recorded for
// the provider on an abstract; null when neither is known.
void getProviderService(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_GetProviderService"),
               {{"Provider", Integer, In, 12}, {"Code", Integer, Out, 4}});
    const auto provider = a.integer(0);
    // Without a provider number nothing is looked up and the output stays null.
    if (!provider)
        return;
    const QVariant site =
        sqlScalar(call.connection,
                  QStringLiteral("select ServiceCode from HL7_Provider where ProviderNumber = ?"),
                  {*provider});
    if (!site.isNull()) {
        a.setInteger(1, site.toInt());
        return;
    }
    // The fallback binds the number as text and takes the row with the highest AbstractID, then
    // the highest occurrence within it.
    const QVariant code =
        sqlScalar(call.connection,
                  QStringLiteral("select ProviderService from AB_Provider where ProviderNumber = ? "
                                 "and ProviderService is not null order by AbstractID desc, "
                                 "ProviderOccurrence desc limit 1"),
                  {QString::number(*provider)});
    if (!code.isNull())
        a.setInteger(1, code.toInt());
}

// The abstract tables with occurrences, and their occurrence column.
struct OccurrenceTable
{
    const char* table;
    const char* column;
};
// The input only selects an entry here; the table and column names put into the SQL come from this
// list, never from the caller.
const OccurrenceTable occurrenceTables[] = {
    {"AB_Diagnosis", "Diagnosisoccurrence"},
    {"AB_Intervention", "Intervoccurrence"},
    {"AB_MIS", "MISOccurrence"},
    {"AB_PatientService", "ServiceOccurrence"},
    {"AB_Provider", "ProviderOccurrence"},
    {"AB_SpecialCareUnit", "SCUOccurrence"},
};

// 0 when the abstract has no row in the table.
void getMaxOcc(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_GetMaxOcc"),
               {{"Table", VarChar, In, 50}, {"AbsID", Integer, In, 4}, {"OCC", Integer, Out, 4}});
    const QString table = a.text(0).trimmed();
    for (const OccurrenceTable& t : occurrenceTables) {
        if (table.compare(QLatin1String(t.table), Qt::CaseInsensitive) != 0)
            continue;
        // For input ab_mis and abstract 42 this runs select coalesce(max(MISOccurrence), 0) from
        // AB_MIS where AbstractID = ?, bound to 42.
        const QVariant max =
            sqlScalar(call.connection,
                      QStringLiteral("select coalesce(max(%1), 0) from %2 where AbstractID = ?")
                          .arg(QLatin1String(t.column), QLatin1String(t.table)),
                      {a.integer(1).value_or(-1)});
        a.setInteger(2, max.toInt());
        return;
    }
    // A name not in the list fails with the wording a database uses for an unknown object, naming
    // the procedure.
    throw OvError(ErrorNumbers::CommandFailed,
                  QStringLiteral("Invalid object name '%1'.").arg(table),
                  QStringLiteral("HL7_GetMaxOcc"));
}

} // namespace

void addClientIndexProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("HL7_GetPatientID"), getPatientId);
    registry.add(QStringLiteral("HL7_EditCPI"), editCpi);
    // Both volume procedures share one handler, told apart only by the name and the created flag.
    registry.add(QStringLiteral("HL7_CPIVolumeUpdate"),
                 [](ProcedureCall& c) { volume(c, "HL7_CPIVolumeUpdate", false); });
    registry.add(QStringLiteral("HL7_CPIVolumeCreate"),
                 [](ProcedureCall& c) { volume(c, "HL7_CPIVolumeCreate", true); });
    registry.add(QStringLiteral("HL7_GetInstitutionNumber"), getInstitutionNumber);
    registry.add(QStringLiteral("HL7_GetProviderType"), getProviderType);
    registry.add(QStringLiteral("HL7_GetProviderService"), getProviderService);
    registry.add(QStringLiteral("HL7_GetMaxOcc"), getMaxOcc);
}

} // namespace ovhl7
