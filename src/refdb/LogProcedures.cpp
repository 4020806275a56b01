// The database log: one row of HL7_MessageLog per logged message, with the
// notes and the outcome the interface attaches to it afterwards.

#include "common/Stamps.h"
#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/Institution.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

#include <QDateTime>
#include <optional>

namespace ovhl7 {

namespace {

constexpr auto In = ParamDirection::Input;
constexpr auto Out = ParamDirection::Output;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

QString now()
{
    return formatStamp(QDateTime::currentDateTime(), u"yyyy-MM-dd HH:mm:ss");
}

// A log identifier as the interface passes it back (text); nothing for a
// message that was never logged.
std::optional<qint32> logId(const QString& text)
{
    bool ok = false;
    const qint32 id = text.trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(id) : std::nullopt;
}

std::optional<qint32> number(const QString& text)
{
    bool ok = false;
    const qint32 n = text.trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(n) : std::nullopt;
}

QVariant orNull(std::optional<qint32> n)
{
    return n ? QVariant(*n) : QVariant(QMetaType::fromType<int>());
}

// Notes accumulate: a second text for the same message goes on a new line.
// The assignment, in the update that writes them, and its three values.
QString appendedNotes(const char* column)
{
    return QStringLiteral("%1 = case when coalesce(%1, '') = '' then ? else %1 || ? || ? end")
        .arg(QLatin1String(column));
}

QVariantList appendedNotesValues(const QString& notes)
{
    return {notes, QStringLiteral("\r\n"), notes};
}

void appendNotes(Connection& c, const char* column, qint32 id, const QString& notes)
{
    sqlExecute(c,
               QStringLiteral("update HL7_MessageLog set ") + appendedNotes(column) +
                   QStringLiteral(" where LogID = ?"),
               appendedNotesValues(notes) + QVariantList{id});
}

void logMessage(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_LogMessage"),
               {{"LogID", VarChar, Out, 20},
                {"TransTime", VarChar, In, 22},
                {"HL7Event", VarChar, In, 10},
                {"InstitutionNumber", VarChar, In, 10},
                {"ChartNumber", VarChar, In, 10},
                {"AdmitDate", VarChar, In, 20},
                {"AdmitTime", VarChar, In, 20},
                {"EncounterNumber", VarChar, In, 20},
                {"HL7Transaction", VarChar, In, 7000}});
    const QVariant id = sqlScalar(
        call.connection,
        QStringLiteral("insert into HL7_MessageLog (TransTime, HL7Event, InstitutionNumber, "
                       "ChartNumber, AdmitDate, AdmitTime, EncounterNumber, HL7Transaction) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?) returning LogID"),
        {a.text(1), a.text(2), a.text(3), a.text(4), a.text(5), a.text(6), a.text(7), a.text(8)});
    a.setText(0, id.toString());
}

void logNotes(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_LogNotes"),
               {{"LogID", VarChar, In, 20}, {"HL7Notes", VarChar, In, 900}});
    const auto id = logId(a.text(0));
    const QString notes = a.text(1);
    if (!id || notes.isEmpty())
        return;
    appendNotes(call.connection, "HL7Notes", *id, notes);
}

void logProcessed(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_LogProcessed"),
               {{"LogID", VarChar, In, 20},
                {"ProcessFlag", VarChar, In, 30},
                {"PatientID", VarChar, In, 10},
                {"AbstractID", VarChar, In, 10},
                {"HL7Notes", VarChar, In, 900}});
    const auto id = logId(a.text(0));
    if (!id)
        return;
    const QString notes = a.text(4);
    QString sql = QStringLiteral("update HL7_MessageLog set ProcessFlag = ?, PatientID = ?, "
                                 "AbstractID = ?, ProcessedTime = ?");
    QVariantList values{a.text(1), orNull(number(a.text(2))), orNull(number(a.text(3))), now()};
    if (!notes.isEmpty()) {
        sql += QStringLiteral(", ") + appendedNotes("ProcessNotes");
        values += appendedNotesValues(notes);
    }
    sqlExecute(call.connection, sql + QStringLiteral(" where LogID = ?"),
               values + QVariantList{*id});
}

// The database's last step on a message: a message that succeeded on an
// abstract stamps that abstract with its event. A programme's record is no
// abstract, whatever its number. Nothing to report back, so
// the answer is an empty text (never null: the caller reads it as text).
void finalTask(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_FinalTask"),
               {{"AbID", VarChar, In, 10},
                {"Event", VarChar, In, 4},
                {"Error", Integer, In, 4},
                {"Chart", VarChar, In, 10},
                {"CareType", VarChar, In, 2},
                {"ReturnMsg", VarChar, Out, 100}});
    const auto abstractId = number(a.text(0));
    const auto error = a.integer(2);
    if (abstractId && *abstractId > 0 && error.value_or(0) == 0 && keepsAbstracts(a.text(4)))
        sqlExecute(call.connection,
                   QStringLiteral("update AB_abstract set LastHL7Event = ?, LastHL7Update = ? "
                                  "where AbstractID = ?"),
                   {a.text(1), now(), *abstractId});
    a.setText(5, QStringLiteral(""));
}

} // namespace

void addLogProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("HL7_LogMessage"), logMessage);
    registry.add(QStringLiteral("HL7_LogNotes"), logNotes);
    registry.add(QStringLiteral("HL7_LogProcessed"), logProcessed);
    registry.add(QStringLiteral("HL7_FinalTask"), finalTask);
}

} // namespace ovhl7
