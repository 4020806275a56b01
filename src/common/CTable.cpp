/*
 * Reads the mapped table names from "HL7_GetMapToTable" over the attached connection and lets
 * callers walk them with a 1-based cursor.
 */
#include "common/CTable.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/AsciiCase.h"
#include "db/Command.h"
#include "db/Connection.h"

namespace ovhl7 {

void CTable::LoadData(MessageContext& ctx)
{
    names_.clear();
    // The position resets even when loading fails, so eof() is then true at once.
    position_ = 1;
    trapped(ctx, QStringLiteral("GetMapToTable"), [&] {
        if (!connection_)
            throw Errors::connectionClosed();
        Command cmd(*connection_, QStringLiteral("HL7_GetMapToTable"));
        Recordset rs = cmd.open();
        QStringList names;
        names.reserve(rs.RecordCount());
        for (; !rs.eof(); rs.MoveNext())
            names << upperCased(rs.field(QStringLiteral("MapToTable")).toString());
        // Assigned only after every row has been read, so a failure midway leaves the list empty
        // rather than partly filled.
        names_ = std::move(names);
    });
}

QString CTable::Data() const
{
    if (position_ < 1 || position_ > count())
        throw Errors::subscriptOutOfRange();
    return names_.at(position_ - 1);
}

} // namespace ovhl7
