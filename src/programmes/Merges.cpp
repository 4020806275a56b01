/*
 * Maps each merge, link or move event to a stored procedure through one helper. The helper binds
 * only the Msg output, so no key from the context is passed. Each call is trapped under the
 * event's name, which per ClientIndex.h's convention yields an empty text on failure.
 */
#include "programmes/Merges.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "programmes/ProgrammeSupport.h"

namespace ovhl7 {

namespace {

QString merge(MessageContext& ctx, const char* name, const char* procedure)
{
    return trapped(ctx, QLatin1String(name), QString(), [&] {
        Command cmd(sharedConnection(ctx), QLatin1String(procedure));
        cmd.append(QStringLiteral("Msg"), ParamType::VarChar, ParamDirection::Output, 100);
        cmd.execute();
        // Msg is the only parameter, index 0.
        return cmd.text(0);
    });
}

} // namespace

QString ChartLinkPatient(MessageContext& ctx)
{
    return merge(ctx, "ChartLinkPatient", "HL7_A18");
}

QString MergeEncounterNumber(MessageContext& ctx)
{
    return merge(ctx, "MergeEncounterNumber", "HL7_A35");
}

QString MergeEncAndChart(MessageContext& ctx)
{
    return merge(ctx, "MergeEncAndChart", "HL7_A36");
}

QString UnmergePatient(MessageContext& ctx)
{
    return merge(ctx, "UnmergePatient", "HL7_A37");
}

QString RegionalMerge(MessageContext& ctx)
{
    return merge(ctx, "RegionalMerge", "HL7_A39");
}

QString RelocateVisit(MessageContext& ctx)
{
    return merge(ctx, "RelocateVisit", "HL7_A45");
}

} // namespace ovhl7
