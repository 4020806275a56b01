#pragma once

#include "common/MessageContext.h"

#include <QString>

namespace ovhl7 {

// Runs another event's handler for the current message: the event code is
// the nested one while it runs (the abstract and the history record it),
// then the code the message arrived under is put back.
template <typename Handler>
QString runAsEvent(MessageContext& ctx, const QString& nested, const QString& own, Handler handler)
{
    ctx.Event = nested;
    const QString result = handler(ctx);
    ctx.Event = own;
    return result;
}

} // namespace ovhl7
