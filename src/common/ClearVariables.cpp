/*
 * Resets a message context's per-message fields; ClearVariables calls ClearVariablesKeys and then
 * empties the texts.
 */
#include "common/ClearVariables.h"

#include "common/MessageContext.h"

namespace ovhl7 {

void ClearVariablesKeys(MessageContext& ctx)
{
    ctx.keys = MessageKeys{};
    ctx.AbstractID = -1;
    ctx.History = 0;
    ctx.PatientID = -1;
}

void ClearVariables(MessageContext& ctx)
{
    ClearVariablesKeys(ctx);
    ctx.ResultText.clear();
    ctx.CriticalText.clear();
    ctx.LogID.clear();
    ctx.CriticalNotes.clear();
    ctx.DatabaseLost.clear();
}

} // namespace ovhl7
