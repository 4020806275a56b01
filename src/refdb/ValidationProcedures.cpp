// The event table, the known segments and the import table.

#include "common/ImportTable.h"
#include "db/AsciiCase.h"
#include "db/Cached.h"
#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

// Rows event_echo and SpecialEcho for an event code; none for an event the
// table does not list. Codes compare ignoring case, as the abstracting
// database's collation does, and the code is cut to its three characters
// (a message type of three components arrives as "A08^ADT_A01").
void getAssignedEvent(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_GetAssignedEvent"),
               {{"Event", ParamType::VarChar, ParamDirection::Input, 3}});
    const QString event = upperCased(a.text(0).trimmed());
    const ResultSet events =
        cachedSelect(call.connection, {QByteArrayLiteral("hl7_event")},
                     QStringLiteral("select Event, event_echo, SpecialEcho from HL7_Event"));
    ResultSet rs;
    // The names as callers spell them, whatever case the engine reports.
    rs.columns = QStringList{QStringLiteral("event_echo"), QStringLiteral("SpecialEcho")};
    for (const QVector<QVariant>& row : events.rows) {
        if (upperCased(row[0].toString()) == event)
            rs.rows << QVector<QVariant>{row[1], row[2]};
    }
    call.resultSets << rs;
}

void clearImport(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_ClearImport"), {});
    sqlExecute(call.connection, QStringLiteral("delete from hl7_tempimport"));
    noteImportRowsCleared(call.connection);
}

void getSegmentId(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_GetSegmentID"), {});
    ResultSet rs =
        cachedSelect(call.connection, {QByteArrayLiteral("hl7_segment")},
                     QStringLiteral("select segmentid from HL7_Segment order by segmentid"));
    rs.columns = QStringList{QStringLiteral("segmentid")};
    call.resultSets << rs;
}

} // namespace

void addValidationProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("HL7_GetAssignedEvent"), getAssignedEvent);
    registry.add(QStringLiteral("HL7_ClearImport"), clearImport);
    registry.add(QStringLiteral("HL7_GetSegmentID"), getSegmentId);
}

} // namespace ovhl7
