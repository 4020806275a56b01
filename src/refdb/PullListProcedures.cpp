// Chart pull lists: one row of PL_PullList per booked appointment, from the
// scheduling segments of the message:
//
//   appointment    SCH-1.1 (placer), else SCH-2.1 (filler)
//   date and time  SCH-11.4, TQ1-7, AIS-4, AIL-6, AIP-6 (the admit keys)
//   location       AIL-3.1, else AIL-3.4
//   provider       AIP-3.1
//   institution    PV1-3.4, PV1-39, AIL-3.4, MSH-4
//
// HL7_PL_S12 books (refused when the appointment is booked already),
// HL7_PL_S13 reschedules, HL7_PL_S14 modifies, HL7_PL_S15 cancels (the row
// goes); the last three refuse an appointment that is not booked.

#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/ImportedMessage.h"
#include "refdb/Institution.h"
#include "refdb/MessageFields.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

// Empty text and the HL7 null "\"\"" both become a typed null, so the coalesce in the update keeps
// the stored column.
QVariant orNull(const QString& s)
{
    return s.isEmpty() || s == QLatin1String("\"\"") ? QVariant(QMetaType::fromType<QString>())
                                                     : QVariant(s);
}

// One appointment as read from the current message. An institution of -1 and a hospital of 0 mean
// that none was found.
struct Appointment
{
    QString id, date, time, location, provider;
    qint32 institution = -1;
    qint32 hospital = 0;
};

// The id comes from SCH-1, else SCH-2. Date and time come from the message's admit keys. The
// location comes from AIL-3, else component 4 of AIL-3. The institution and hospital are set only
// when Institution::find knows the message's institution.
Appointment read(Connection& c)
{
    const ImportedMessage m = ImportedMessage::load(c);
    const MessageFields f = MessageFields::current(c);
    Appointment a;
    a.id = m.value(QStringLiteral("SCH"), 1).trimmed();
    if (a.id.isEmpty())
        a.id = m.value(QStringLiteral("SCH"), 2).trimmed();
    a.date = f.admitDate;
    a.time = f.admitTime;
    a.location = m.value(QStringLiteral("AIL"), 3).trimmed();
    if (a.location.isEmpty())
        a.location = m.value(QStringLiteral("AIL"), 3, 4).trimmed();
    a.provider = m.value(QStringLiteral("AIP"), 3).trimmed();
    if (const auto inst = Institution::find(c, f.institution)) {
        a.institution = inst->number;
        a.hospital = inst->hospitalId;
    }
    return a;
}

// One body serves all four pull-list procedures. The name is passed only for the parameter check's
// messages, and the event parameter chooses the action.
void pullList(ProcedureCall& call, const QString& name)
{
    ProcArgs args(call, name,
                  {{"Chart", ParamType::VarChar, ParamDirection::Input, 10},
                   {"PatientID", ParamType::Integer, ParamDirection::Input, 10},
                   {"Event", ParamType::VarChar, ParamDirection::Input, 4},
                   {"Msg", ParamType::VarChar, ParamDirection::Output, 200}});
    Connection& c = call.connection;
    const QString chart = args.text(0).trimmed();
    // A missing patient id reads as -1, and the insert stores any value that is not positive as
    // null.
    const qint32 patient = args.integer(1).value_or(-1);
    // The event is upper-cased, so "s12" books too. Any event other than S12, S13 and S15 takes
    // the modify path.
    const QString event = args.text(2).trimmed().toUpper();
    const Appointment a = read(c);
    if (a.id.isEmpty()) {
        args.setText(3, QStringLiteral("Error: Missing appointment ID (SCH-1)."));
        return;
    }
    // The row is looked up by appointment, chart and hospital. Because of coalesce(HospitalID, 0),
    // a row stored with a null hospital matches hospital 0.
    const QVariant row =
        sqlScalar(c,
                  QStringLiteral("select PullListID from PL_PullList where AppointmentID = ? and "
                                 "ChartNumber = ? and coalesce(HospitalID, 0) = ?"),
                  {a.id, chart, a.hospital});
    // Booking needs the row to be absent; every other event needs it to exist.
    if (event == QLatin1String("S12")) {
        if (!row.isNull()) {
            args.setText(3, QStringLiteral("Error: Appointment(%1) for Chart (%2) already "
                                           "exists.")
                                .arg(a.id, chart));
            return;
        }
        sqlExecute(
            c,
            QStringLiteral("insert into PL_PullList (PatientID, ChartNumber, HospitalID, "
                           "InstitutionNumber, AppointmentID, AppointmentDate, "
                           "AppointmentTime, Location, Provider, Status, HL7Event, "
                           "CreatedOn, UpdatedOn) values (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "'Booked', ?, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"),
            {patient > 0 ? QVariant(patient) : QVariant(QMetaType::fromType<int>()), chart,
             a.hospital,
             a.institution > 0 ? QVariant(a.institution) : QVariant(QMetaType::fromType<int>()),
             a.id, orNull(a.date), orNull(a.time), orNull(a.location), orNull(a.provider), event});
        // A null QString is written as empty text, which is the success result.
        args.setText(3, QString());
        return;
    }
    if (row.isNull()) {
        args.setText(
            3, QStringLiteral("Error: Appointment(%1) for Chart (%2) not found.").arg(a.id, chart));
        return;
    }
    if (event == QLatin1String("S15")) {
        // Cancelling removes the row rather than marking it.
        sqlExecute(c, QStringLiteral("delete from PL_PullList where PullListID = ?"), {row});
    } else {
        // A rescheduling is recorded; a modification keeps the status.
        const QVariant status = event == QLatin1String("S13")
                                    ? QVariant(QStringLiteral("Rebooked"))
                                    : QVariant(QMetaType::fromType<QString>());
        // Fields the message leaves empty keep their stored values. For S14 the status binds as
        // null, so the status stays as it was.
        sqlExecute(c,
                   QStringLiteral("update PL_PullList set AppointmentDate = coalesce(?, "
                                  "AppointmentDate), AppointmentTime = coalesce(?, "
                                  "AppointmentTime), Location = coalesce(?, Location), "
                                  "Provider = coalesce(?, Provider), Status = coalesce(?, Status), "
                                  "HL7Event = ?, "
                                  "UpdatedOn = CURRENT_TIMESTAMP where PullListID = ?"),
                   {orNull(a.date), orNull(a.time), orNull(a.location), orNull(a.provider), status,
                    event, row});
    }
    args.setText(3, QString());
}

} // namespace

// Each lambda captures its own copy of the name, so each registered procedure passes the right
// name to pullList.
void addPullListProcedures(ProcedureRegistry& registry)
{
    for (const char* name : {"HL7_PL_S12", "HL7_PL_S13", "HL7_PL_S14", "HL7_PL_S15"}) {
        const QString n = QLatin1String(name);
        registry.add(n, [n](ProcedureCall& c) { pullList(c, n); });
    }
}

} // namespace ovhl7
