#pragma once

#include "common/MessageContext.h"
#include "db/OvError.h"
#include "programmes/ClientIndex.h"

namespace ovhl7 {

class Connection;

// Walks the mapped-table list from its current position until its end or
// the entry "CM_CPI"; true when it stopped there (the list stays on it).
// A message without a list maps nothing.
inline bool walkToClientIndex(MessageContext& ctx)
{
    if (!ctx.table)
        return false;
    CTable& t = *ctx.table;
    while (!t.eof()) {
        if (t.Data().toUpper() == QLatin1String("CM_CPI"))
            return true;
        t.MoveNext();
    }
    return false;
}

// The admission, discharge and update of continuing care, mental health and
// CRS: the client-index refresh when CM_CPI is mapped (its text is not
// kept), then the event's caller, whose text is the result.
inline QString withClientIndex(MessageContext& ctx, QString (*caller)(MessageContext&))
{
    if (walkToClientIndex(ctx))
        refreshClientIndex(ctx);
    return caller(ctx);
}

} // namespace ovhl7
