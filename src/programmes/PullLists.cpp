/*
 * Runs the pull-list procedures S12 to S15 through callPL, which passes the chart, PatientID and
 * event and returns Msg. Creation and rescheduling always run the client-index refresh first,
 * which sets PatientID. Update and deletion only look the chart up and refuse it when it is
 * unknown. Each wrapper traps the whole sequence under its own name.
 */
#include "programmes/PullLists.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "programmes/ClientIndex.h"
#include "programmes/ProgrammeSupport.h"

namespace ovhl7 {

namespace {

QString callPL(MessageContext& ctx, const char* name, const char* procedure)
{
    return trapped(ctx, QLatin1String(name), QString(), [&] {
        constexpr auto In = ParamDirection::Input;
        Command cmd(sharedConnection(ctx), QLatin1String(procedure));
        cmd.append(QStringLiteral("Chart"), ParamType::VarChar, In, 10, ctx.keys.ChartNumber)
            .append(QStringLiteral("PatientID"), ParamType::Integer, In, 10, ctx.PatientID)
            .append(QStringLiteral("Event"), ParamType::VarChar, In, 4, ctx.Event)
            .append(QStringLiteral("Msg"), ParamType::VarChar, ParamDirection::Output, 200);
        cmd.execute();
        // Msg is the fourth parameter, index 3.
        return cmd.nonNullText(3);
    });
}

// S12, S13: the chart gets its entry or has it refreshed first.
QString afterRefresh(MessageContext& ctx, const char* name, QString (*caller)(MessageContext&))
{
    return trapped(ctx, QLatin1String(name), QString(), [&] {
        // The refresh's text is dropped; only its effect on PatientID and the index is kept for
        // the caller.
        refreshClientIndex(ctx);
        return caller(ctx);
    });
}

// S14, S15: only for a chart the index knows (any identifier above 0).
QString whenIndexed(MessageContext& ctx, const char* name, QString (*caller)(MessageContext&))
{
    return trapped(ctx, QLatin1String(name), QString(), [&] {
        ctx.PatientID = GetPatientID(ctx);
        // Any value at or below 0 refuses the chart. This covers -1 for a chart without an entry
        // and 0 from a trapped GetPatientID failure; the chart is named in the text and the
        // procedure is not called.
        if (ctx.PatientID <= 0)
            return QStringLiteral("Error: Chart (") + ctx.keys.ChartNumber +
                   QStringLiteral(") does not exists.");
        return caller(ctx);
    });
}

} // namespace

QString PL_S12(MessageContext& ctx)
{
    return callPL(ctx, "PL_S12", "HL7_PL_S12");
}
QString PL_S13(MessageContext& ctx)
{
    return callPL(ctx, "PL_S13", "HL7_PL_S13");
}
QString PL_S14(MessageContext& ctx)
{
    return callPL(ctx, "PL_S14", "HL7_PL_S14");
}
QString PL_S15(MessageContext& ctx)
{
    return callPL(ctx, "PL_S15", "HL7_PL_S15");
}

QString PL_CreatePullList(MessageContext& ctx)
{
    return afterRefresh(ctx, "PL_CreatePullList", PL_S12);
}

QString PL_ReschedulePullList(MessageContext& ctx)
{
    return afterRefresh(ctx, "PL_ReschedulePullList", PL_S13);
}

QString PL_UpdatePullList(MessageContext& ctx)
{
    return whenIndexed(ctx, "PL_UpdatePullList", PL_S14);
}

QString PL_DeletePullList(MessageContext& ctx)
{
    return whenIndexed(ctx, "PL_DeletePullList", PL_S15);
}

} // namespace ovhl7
