/*
 * Runs the mental-health event procedures through one builder, callMH, driven by a table of
 * per-event flags. The flags decide whether AbID is read back and whether the admit and discharge
 * times are bound. The admission, discharge and update go through withClientIndex, so a CM_CPI
 * entry ahead in the mapped-table list refreshes the client index first. The cancellations call
 * their procedure directly.
 */
#include "programmes/MentalHealth.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "programmes/ProgrammeSupport.h"

namespace ovhl7 {

namespace {

// How the callers differ.
struct MhCaller
{
    const char* name;
    const char* procedure;
    bool readsAbId; // AbID in/out, read back; else input only
    bool times;     // admit and discharge times passed
};

// Only A03 binds the times. A11 and A13 send AbID as input only and leave AbstractID as it was.
constexpr MhCaller a01{"MH_A01", "HL7_MH_A01", true, false};
constexpr MhCaller a03{"MH_A03", "HL7_MH_A03", true, true};
constexpr MhCaller a08{"MH_A08", "HL7_MH_A08", true, false};
constexpr MhCaller a11{"MH_A11", "HL7_MH_A11", false, false};
constexpr MhCaller a13{"MH_A13", "HL7_MH_A13", false, false};

QString callMH(MessageContext& ctx, const MhCaller& c)
{
    return trapped(ctx, QLatin1String(c.name), QString(), [&] {
        constexpr auto In = ParamDirection::Input;
        constexpr auto VarChar = ParamType::VarChar;
        const MessageKeys& k = ctx.keys;
        Command cmd(sharedConnection(ctx), QLatin1String(c.procedure));
        cmd.append(QStringLiteral("AbID"), ParamType::Integer,
                   c.readsAbId ? ParamDirection::InputOutput : In, 10, ctx.AbstractID)
            .append(QStringLiteral("Chart"), VarChar, In, 10, k.ChartNumber)
            .append(QStringLiteral("InstCode"), ParamType::Integer, In, 10, k.InstitutionNumber)
            .append(QStringLiteral("InstString"), VarChar, In, 20, k.Institution)
            .append(QStringLiteral("Event"), VarChar, In, 4, ctx.Event)
            .append(QStringLiteral("Enc"), VarChar, In, 20, k.EncounterNumber)
            .append(QStringLiteral("ADate"), VarChar, In, 10, k.AdmitDate);
        // Parameters are bound by position, so each time sits right after its date.
        if (c.times)
            cmd.append(QStringLiteral("ATime"), VarChar, In, 10, k.AdmitTime);
        cmd.append(QStringLiteral("DDate"), VarChar, In, 10, k.DischargeDate);
        if (c.times)
            cmd.append(QStringLiteral("DTime"), VarChar, In, 10, k.DischargeTime);
        cmd.append(QStringLiteral("Msg"), VarChar, ParamDirection::Output, 200);
        cmd.execute();
        // Msg's index depends on the optional times. Nine parameters give index 8, while A03 with
        // both times has eleven, giving index 10; taking the last parameter is right in both
        // cases.
        const QString msg = cmd.nonNullText(cmd.parameters().size() - 1);
        // For the cancellations, AbID was input only, so slot 0 is not read.
        if (c.readsAbId)
            ctx.AbstractID = cmd.integer(0);
        return msg;
    });
}

} // namespace

QString MH_A01(MessageContext& ctx)
{
    return callMH(ctx, a01);
}
QString MH_A03(MessageContext& ctx)
{
    return callMH(ctx, a03);
}
QString MH_A08(MessageContext& ctx)
{
    return callMH(ctx, a08);
}
QString MH_A11(MessageContext& ctx)
{
    return callMH(ctx, a11);
}
QString MH_A13(MessageContext& ctx)
{
    return callMH(ctx, a13);
}

QString MH_AdmitPatient(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("MH_AdmitPatient"), QString(),
                   [&] { return withClientIndex(ctx, MH_A01); });
}

// Traps nothing itself: a failure of its walk is the dispatcher's.
QString MH_DischargePatient(MessageContext& ctx)
{
    return withClientIndex(ctx, MH_A03);
}

QString MH_UpdatePatient(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("MH_UpdatePatient"), QString(),
                   [&] { return withClientIndex(ctx, MH_A08); });
}

QString MH_CancelAdmit(MessageContext& ctx)
{
    // A cancellation runs its caller inside one more trap, with no client-index walk.
    return trapped(ctx, QStringLiteral("MH_CancelAdmit"), QString(), [&] { return MH_A11(ctx); });
}

QString MH_CancelDischarge(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("MH_CancelDischarge"), QString(),
                   [&] { return MH_A13(ctx); });
}

} // namespace ovhl7
