/*
 * Applies one admission-family event to the stay table of a care programme. The stay is found by
 * chart, institution and, in most cases, admit date, taking the newest matching record. The event
 * then inserts, updates or deletes that record. When the stay's state does not allow the event,
 * the refusal comes back as an "Error:" text in StayOutcome rather than as an exception. Values
 * the caller leaves out come from the current message's fields: the hospital comes from the
 * institution, and the patient from the client index. The table name comes only from tableOf,
 * never from the event's text.
 */
#include "refdb/ProgrammeStays.h"

#include "db/OvError.h"
#include "db/Sql.h"
#include "refdb/ClientIndexEntry.h"
#include "refdb/ImportedMessage.h"
#include "refdb/Institution.h"
#include "refdb/MessageFields.h"

#include <QStringList>

namespace ovhl7 {

namespace {

// Returns an empty name for a value outside the three enumerators.
QString tableOf(StayEvent::Programme p)
{
    switch (p) {
    case StayEvent::Programme::ContinuingCare:
        return QStringLiteral("CC_Admission");
    case StayEvent::Programme::MentalHealth:
        return QStringLiteral("MH_Admission");
    case StayEvent::Programme::Crs:
        return QStringLiteral("CRS_Admission");
    }
    return {};
}

// Dates and times as bound values: an absent value (or the HL7 null) is null.
QVariant value(const QString& s)
{
    // A null QString variant binds as SQL null, so in the A08 update a blank or "\"\"" value
    // leaves the stored column as it was.
    const QString t = s.trimmed();
    if (t.isEmpty() || t == QLatin1String("\"\""))
        return QVariant(QMetaType::fromType<QString>());
    return t;
}

bool oneOf(const QString& e, std::initializer_list<const char*> events)
{
    for (const char* x : events)
        if (e == QLatin1String(x))
            return true;
    return false;
}

} // namespace

StayOutcome applyStayEvent(Connection& c, const StayEvent& e)
{
    const QString table = tableOf(e.programme);
    const MessageFields f = MessageFields::current(c);
    // A blank encounter number falls back to the one in the message.
    const QString encounter = e.encounter.trimmed().isEmpty() ? f.encounterNumber : e.encounter;
    const QString admitTime = e.admitTime.value_or(f.admitTime);
    const QString dischargeTime = e.dischargeTime.value_or(f.dischargeTime);
    // The hospital stays 0 when it is neither given nor found through the institution number.
    qint32 hospital = 0;
    if (e.hospital) {
        hospital = *e.hospital;
    } else if (const auto inst = Institution::byNumber(c, e.institution)) {
        hospital = inst->hospitalId;
    }
    QVariant patient = e.patientId;
    // A patient id of 0 or less counts as absent, as does a null one.
    if (patient.isNull() || patient.toInt() <= 0)
        patient = ClientIndexEntry::patientOrNull(c, e.chart, hospital);

    const QString stay = QStringLiteral("ChartNumber(%1), AdmitDate(%2) and Institution(%3)")
                             .arg(e.chart, e.admitDate, e.institutionText);
    QString where = QStringLiteral(" where ChartNumber = ? and InstitutionNumber = ?");
    QVariantList keys{e.chart, e.institution};
    // Only an A08 without an admit date drops the date condition. It then matches the chart's
    // latest stay in the institution through "order by RecordID desc limit 1". Every other event
    // compares against the given date, even an empty one.
    if (!e.admitDate.isEmpty() || !oneOf(e.event, {"A08"})) {
        where += QStringLiteral(" and GetDateString(AdmitDate) = ?");
        keys << e.admitDate;
    }
    const ResultSet found =
        sqlSelect(c,
                  QStringLiteral("select RecordID, DischargeDate from ") + table + where +
                      QStringLiteral(" order by RecordID desc limit 1"),
                  keys);
    StayOutcome out;
    const bool exists = !found.rows.isEmpty();
    // A stay counts as discharged only when its DischargeDate is neither null nor empty text.
    const bool discharged =
        exists && !found.rows[0][1].isNull() && !found.rows[0][1].toString().isEmpty();
    if (exists)
        out.recordId = found.rows[0][0].toInt();

    if (oneOf(e.event, {"A01", "A04"})) {
        if (exists) {
            out.msg = QStringLiteral("Error: %1 already admitted.").arg(stay);
            return out;
        }
        // The new key is read back through the returning clause, so recordId names the inserted
        // row.
        out.recordId =
            sqlScalar(c,
                      QStringLiteral("insert into ") + table +
                          QStringLiteral(" (PatientID, ChartNumber, HospitalID, InstitutionNumber, "
                                         "EncounterNumber, AdmitDate, AdmitTime, DischargeDate, "
                                         "DischargeTime, LastHL7Event, LastHL7Update) values "
                                         "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP) "
                                         "returning RecordID"),
                      {patient, e.chart, hospital, e.institution, value(encounter),
                       value(e.admitDate), value(admitTime), value(e.dischargeDate),
                       value(dischargeTime), e.event})
                .toInt();
        return out;
    }
    if (!exists) {
        out.msg = QStringLiteral("Error: %1 not found.").arg(stay);
        return out;
    }
    // From here on the stay exists, so recordId holds the key of the matched row.
    const QVariant id = out.recordId;
    if (e.event == QLatin1String("A03")) {
        if (discharged) {
            out.msg = QStringLiteral("Error: %1 already discharged.").arg(stay);
            return out;
        }
        sqlExecute(c,
                   QStringLiteral("update ") + table +
                       QStringLiteral(" set DischargeDate = ?, DischargeTime = ?, "
                                      "LastHL7Event = ?, LastHL7Update = CURRENT_TIMESTAMP "
                                      "where RecordID = ?"),
                   {value(e.dischargeDate), value(dischargeTime), e.event, id});
    } else if (e.event == QLatin1String("A08")) {
        // Each coalesce keeps the stored column where the bound value is null. AdmitDate is never
        // changed here, because it is part of the stay's key.
        sqlExecute(c,
                   QStringLiteral("update ") + table +
                       QStringLiteral(" set PatientID = coalesce(?, PatientID), "
                                      "EncounterNumber = coalesce(?, EncounterNumber), "
                                      "AdmitTime = coalesce(?, AdmitTime), "
                                      "DischargeDate = coalesce(?, DischargeDate), "
                                      "DischargeTime = coalesce(?, DischargeTime), "
                                      "LastHL7Event = ?, LastHL7Update = CURRENT_TIMESTAMP "
                                      "where RecordID = ?"),
                   {patient, value(encounter), value(admitTime), value(e.dischargeDate),
                    value(dischargeTime), e.event, id});
    } else if (oneOf(e.event, {"A11", "A23"})) {
        // A discharged stay cannot be cancelled; the discharge has to be undone first, with an
        // A13.
        if (discharged) {
            out.msg =
                QStringLiteral("Error: %1 is discharged: cancel the discharge first.").arg(stay);
            return out;
        }
        sqlExecute(c,
                   QStringLiteral("delete from ") + table + QStringLiteral(" where RecordID = ?"),
                   {id});
    } else if (e.event == QLatin1String("A13")) {
        if (!discharged) {
            out.msg = QStringLiteral("Error: %1 was not discharged.").arg(stay);
            return out;
        }
        sqlExecute(c,
                   QStringLiteral("update ") + table +
                       QStringLiteral(" set DischargeDate = null, DischargeTime = null, "
                                      "LastHL7Event = ?, LastHL7Update = CURRENT_TIMESTAMP "
                                      "where RecordID = ?"),
                   {e.event, id});
    } else {
        // Any other event leaves the row untouched, but the outcome still carries the matched
        // recordId.
        out.msg = QStringLiteral("Error: Event(%1) does not apply to %2.").arg(e.event, table);
    }
    return out;
}

} // namespace ovhl7
