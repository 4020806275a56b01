/*
 * Creates or updates an abstract and its ab_main row from the message keys, the import fields of
 * MessageFields::current and the AB_ABSTRACT field mapping. edit chooses update or insert by
 * whether the given identifier names an existing row. It collects column names and values in two
 * parallel lists and builds one parameterised statement from them. find and saveHistory are
 * read-only queries for callers.
 */
#include "refdb/AbstractRecord.h"

#include "db/Sql.h"
#include "refdb/ClientIndexEntry.h"
#include "refdb/ImportedMessage.h"
#include "refdb/Institution.h"
#include "refdb/MappedValues.h"
#include "refdb/MessageFields.h"

namespace ovhl7::AbstractRecord {

namespace {

// The columns of AB_abstract that the field mapping may fill.
const QStringList& mappableColumns()
{
    // A function-local static, built on first use. edit passes this list to forColumns as the
    // columns the mapping may fill.
    static const QStringList columns{
        QStringLiteral("AdmitCategory"),
        QStringLiteral("EntryCode"),
        QStringLiteral("DischargeDisposition"),
        QStringLiteral("MainPatientService"),
        QStringLiteral("Gender"),
        QStringLiteral("BirthDate"),
        QStringLiteral("PostalCode"),
        QStringLiteral("HealthCardNumber"),
        QStringLiteral("AdmitWeight"),
        QStringLiteral("ReadmitCode"),
    };
    return columns;
}

QVariant textOrNull(const QString& s)
{
    // Examples: "  " becomes a typed null string, the two-character text "" also becomes null, and
    // " 42 " becomes "42".
    const QString t = s.trimmed();
    if (t.isEmpty() || t == QLatin1String("\"\""))
        return QVariant(QMetaType::fromType<QString>());
    return t;
}

} // namespace

// An exact, case-sensitive match with no trimming: "A" gives 1, while "a" or "R" gives 0.
int careTypeCode(const QString& careType)
{
    if (careType == QLatin1String("A"))
        return 1;
    if (careType == QLatin1String("D"))
        return 2;
    if (careType == QLatin1String("B"))
        return 5;
    return 0;
}

QVariant find(Connection& c, const QString& chart, const QString& admitDate,
              const QString& admitTime, const QVariant& institution)
{
    // Dates and times are compared as text through GetDateString and GetTimeString. When several
    // abstracts match, the highest AbstractID is the one returned.
    return sqlScalar(c,
                     QStringLiteral("select AbstractID from AB_abstract where ChartNumber = ? "
                                    "and GetDateString(AdmitDate) = ? "
                                    "and GetTimeString(AdmitTime) = ? and InstitutionNumber = ? "
                                    "order by AbstractID desc limit 1"),
                     {chart, admitDate, admitTime, institution});
}

qint32 saveHistory(Connection& c, qint32 abstractId)
{
    // Counts history rows whose History differs from InterfaceSave, plus 1 when IsCompleted is not
    // 1; coalesce treats a null IsCompleted as 1. Example: two user saves and IsCompleted 0 give
    // 3.
    const ResultSet rs =
        sqlSelect(c,
                  QStringLiteral(
                      "select (select count(*) from AB_History h where h.AbstractID = a.AbstractID "
                      "and h.History <> ?), coalesce(a.IsCompleted, 1) from AB_abstract a "
                      "where a.AbstractID = ?"),
                  {InterfaceSave, abstractId});
    // An unknown abstract has no row, so it reports 0.
    if (rs.rows.isEmpty())
        return 0;
    return rs.rows[0][0].toInt() + (rs.rows[0][1].toInt() != 1 ? 1 : 0);
}

qint32 edit(Connection& c, qint32 abstractId, qint32 history, const Keys& k)
{
    const MessageFields f = MessageFields::current(c);
    const std::optional<Institution> institution = Institution::byNumber(c, k.institution);
    const QVariant hospital = institution ? QVariant(institution->hospitalId) : QVariant();
    const QVariant patient = ClientIndexEntry::patientOrNull(c, k.chart, hospital.toInt());
    // An identifier of 0 or below skips the query entirely and leads to an insert.
    const bool exists =
        abstractId > 0 &&
        sqlScalar(c, QStringLiteral("select count(*) from AB_abstract where AbstractID = ?"),
                  {abstractId})
                .toInt() > 0;
    // The second argument is true for a new abstract or one with no save history, and false
    // otherwise.
    const QVector<MappedValue> mapped = MappedValues::load(c, QStringLiteral("AB_ABSTRACT"))
                                            .forColumns(mappableColumns(), !exists || history <= 0);

    QStringList names;
    QVariantList values;
    // names and values stay index-aligned, which both the update's "name = ?" list and the
    // insert's placeholders rely on.
    auto set = [&](const QString& name, const QVariant& value) {
        names << name;
        values << value;
    };
    set(QStringLiteral("PatientID"), patient);
    set(QStringLiteral("EncounterNumber"), textOrNull(k.encounter));
    set(QStringLiteral("LastHL7Event"), k.event);
    // Discharge fields are added only when the import supplies them, so an update without them
    // leaves the stored discharge alone.
    if (!f.dischargeDate.isEmpty())
        set(QStringLiteral("DischargeDate"), textOrNull(f.dischargeDate));
    if (!f.dischargeTime.isEmpty())
        set(QStringLiteral("DischargeTime"), textOrNull(f.dischargeTime));
    for (const MappedValue& v : mapped)
        set(v.field, v.value);

    // Update path: every collected column, then the identifier for the where clause.
    if (exists) {
        QStringList sets;
        for (const QString& n : names)
            sets << n + QStringLiteral(" = ?");
        sqlExecute(c,
                   QStringLiteral("update AB_abstract set ") + sets.join(QLatin1Char(',')) +
                       QStringLiteral(", LastHL7Update = CURRENT_TIMESTAMP where AbstractID = ?"),
                   values + QVariantList{abstractId});
        // coalesce keeps the stored discharge date and time when the message gives null.
        sqlExecute(c,
                   QStringLiteral("update ab_main set PatientID = ?, EncounterNumber = ?, "
                                  "DischargeDate = coalesce(?, DischargeDate), "
                                  "DischargeTime = coalesce(?, DischargeTime), HL7Event = ? "
                                  "where AbstractID = ?"),
                   {patient, textOrNull(k.encounter), textOrNull(f.dischargeDate),
                    textOrNull(f.dischargeTime), k.event, abstractId});
        return abstractId;
    }
    set(QStringLiteral("ChartNumber"), k.chart);
    set(QStringLiteral("HospitalID"), hospital);
    set(QStringLiteral("InstitutionNumber"), k.institution);
    set(QStringLiteral("SiteID"), k.site);
    set(QStringLiteral("CareType"), careTypeCode(k.careType));
    set(QStringLiteral("ICDType"), textOrNull(k.icdType));
    set(QStringLiteral("AdmitDate"), textOrNull(f.admitDate));
    set(QStringLiteral("AdmitTime"), textOrNull(f.admitTime));
    set(QStringLiteral("IsCompleted"), 1);
    set(QStringLiteral("IsCompleteLevel1"), 1);
    // One placeholder per collected name, e.g. 17 names give 17 question marks before
    // CURRENT_TIMESTAMP.
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    // The returning clause gives the new identifier, which is also used for ab_main and the return
    // value.
    const qint32 id =
        sqlScalar(c,
                  QStringLiteral("insert into AB_abstract (") + names.join(QLatin1Char(',')) +
                      QStringLiteral(", LastHL7Update) values (") + marks.join(QLatin1Char(',')) +
                      QStringLiteral(", CURRENT_TIMESTAMP) returning AbstractID"),
                  values)
            .toInt();
    // The visit record gets AppType 1. Its CareType is the code as text, e.g. "1" for care type A.
    sqlExecute(c,
               QStringLiteral("insert into ab_main (AbstractID, PatientID, ChartNumber, "
                              "HospitalID, InstitutionNumber, CareType, ICDType, AppType, "
                              "AdmitDate, AdmitTime, DischargeDate, DischargeTime, "
                              "EncounterNumber, HL7Event) "
                              "values (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"),
               {id, patient, k.chart, hospital, k.institution,
                QString::number(careTypeCode(k.careType)), textOrNull(k.icdType),
                textOrNull(f.admitDate), textOrNull(f.admitTime), textOrNull(f.dischargeDate),
                textOrNull(f.dischargeTime), textOrNull(k.encounter), k.event});
    return id;
}

} // namespace ovhl7::AbstractRecord
