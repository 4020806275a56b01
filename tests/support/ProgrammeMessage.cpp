/*
 * text() assembles MSH, EVN, PID, any extra segments and an optional PV1, joined by carriage
 * returns. runThroughDispatch clears the import table, writes the text, resets the context,
 * resolves the echo event from HL7_Event, runs CheckValid, loads a fresh CTable and dispatches by
 * care type, returning the context's ResultText.
 */
#include "ProgrammeMessage.h"

#include "../ReferenceDbFixture.h"
#include "common/ClearVariables.h"
#include "common/MessageContext.h"
#include "common/MessageKeyProcedures.h"
#include "db/Sql.h"
#include "host/Dispatch.h"

namespace ovhl7::test {

QString ProgrammeMessage::text() const
{
    // Events beginning with S become scheduling messages and all others ADT: for example, "S12"
    // gives "SIU^S12".
    const QString type = event.startsWith(u'S') ? QStringLiteral("SIU^") : QStringLiteral("ADT^");
    QStringList lines{hl7Segment("MSH", {{3, "REG"},
                                         {4, "GENHOSP"},
                                         {7, "20261212093000"},
                                         {9, type + event},
                                         {10, control},
                                         {11, "P"},
                                         {12, "2.3"}}),
                      "EVN|" + event + "|20261212093000",
                      "PID|1||" + chart + "^^^GENHOSP^MR||" + name +
                          "||19700101|F|||12 MAIN ST^^TOWN^ON^K1A0B1"};
    lines << extra;
    // The PV1 is only added when an institution is set, so messages without one carry no visit.
    if (!institution.isEmpty())
        lines << hl7Segment("PV1", {{1, "1"},
                                    {2, "I"},
                                    {3, "W1^101^A^" + institution},
                                    {19, encounter},
                                    {44, admit},
                                    {45, discharge}});
    return lines.join(u'\r');
}

QString runThroughDispatch(Connection& connection, MessageContext& ctx, const QString& text)
{
    sqlExecute(connection, QStringLiteral("delete from hl7_tempimport"));
    writeMessageText(connection, text);
    ClearVariables(ctx);
    ctx.connection = &connection;
    // After splitting on '|', index 0 is "MSH" and index 1 the encoding characters, so index 8 is
    // MSH-9; its second component is the event, for example "A01" from "ADT^A01".
    const QString event = text.section(u'\r', 0, 0).section(u'|', 8, 8).section(u'^', 1, 1);
    const ResultSet echo = sqlSelect(
        connection, QStringLiteral("select event_echo, SpecialEcho from HL7_Event where Event = ?"),
        {event});
    // When HL7_Event has no row, the event is kept as sent and SpecialEcho is empty; otherwise
    // SpecialEcho is uppercased.
    ctx.Event = echo.rows.isEmpty() ? event : echo.rows[0][0].toString();
    ctx.SpecialEcho = echo.rows.isEmpty() ? QString() : echo.rows[0][1].toString().toUpper();
    CheckValid(ctx);
    // Each run gets a new CTable, connected and loaded from the import table just written.
    ctx.table = std::make_unique<CTable>();
    ctx.table->DB_Connect(connection);
    ctx.table->LoadData(ctx);
    dispatchByCareType(ctx);
    return ctx.ResultText;
}

} // namespace ovhl7::test
