/*
 * Runs the CRS event procedures through callCRS, which binds nine parameters. Compared with
 * continuing care there is no hospital, patient identifier or history flag, and the encounter
 * number is added. The admission, discharge and update refresh the client index first when CM_CPI
 * is mapped ahead. Every public event function, including the discharge, adds its own trap around
 * the caller.
 */
#include "programmes/Crs.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "programmes/ProgrammeSupport.h"

namespace ovhl7 {

namespace {

QString callCRS(MessageContext& ctx, const char* name, const char* procedure)
{
    return trapped(ctx, QLatin1String(name), QString(), [&] {
        constexpr auto In = ParamDirection::Input;
        constexpr auto VarChar = ParamType::VarChar;
        const MessageKeys& k = ctx.keys;
        Command cmd(sharedConnection(ctx), QLatin1String(procedure));
        // AbID is sent from the context and read back from slot 0 after execution.
        cmd.append(QStringLiteral("AbID"), ParamType::Integer, ParamDirection::InputOutput, 10,
                   ctx.AbstractID)
            .append(QStringLiteral("Chart"), VarChar, In, 10, k.ChartNumber)
            .append(QStringLiteral("InstCode"), ParamType::Integer, In, 10, k.InstitutionNumber)
            .append(QStringLiteral("InstString"), VarChar, In, 20, k.Institution)
            .append(QStringLiteral("Event"), VarChar, In, 4, ctx.Event)
            .append(QStringLiteral("Enc"), VarChar, In, 20, k.EncounterNumber)
            .append(QStringLiteral("ADate"), VarChar, In, 10, k.AdmitDate)
            .append(QStringLiteral("DDate"), VarChar, In, 10, k.DischargeDate)
            .append(QStringLiteral("Msg"), VarChar, ParamDirection::Output, 200);
        cmd.execute();
        // Msg is the ninth parameter, index 8: it follows AbID, the chart, the two institution
        // values, the event, the encounter and the two dates.
        const QString msg = cmd.nonNullText(8);
        ctx.AbstractID = cmd.integer(0);
        return msg;
    });
}

} // namespace

QString CRS_A01(MessageContext& ctx)
{
    return callCRS(ctx, "CRS_A01", "HL7_CRS_A01");
}
QString CRS_A03(MessageContext& ctx)
{
    return callCRS(ctx, "CRS_A03", "HL7_CRS_A03");
}
QString CRS_A08(MessageContext& ctx)
{
    return callCRS(ctx, "CRS_A08", "HL7_CRS_A08");
}
QString CRS_A11(MessageContext& ctx)
{
    return callCRS(ctx, "CRS_A11", "HL7_CRS_A11");
}
QString CRS_A13(MessageContext& ctx)
{
    return callCRS(ctx, "CRS_A13", "HL7_CRS_A13");
}

QString CRS_AdmitPatient(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("CRS_AdmitPatient"), QString(),
                   [&] { return withClientIndex(ctx, CRS_A01); });
}

QString CRS_DischargePatient(MessageContext& ctx)
{
    // Unlike the continuing-care and mental-health discharges, this one traps the walk under its
    // own name.
    return trapped(ctx, QStringLiteral("CRS_DischargePatient"), QString(),
                   [&] { return withClientIndex(ctx, CRS_A03); });
}

QString CRS_UpdatePatient(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("CRS_UpdatePatient"), QString(),
                   [&] { return withClientIndex(ctx, CRS_A08); });
}

QString CRS_CancelAdmit(MessageContext& ctx)
{
    // Cancellations skip the client-index walk.
    return trapped(ctx, QStringLiteral("CRS_CancelAdmit"), QString(), [&] { return CRS_A11(ctx); });
}

QString CRS_CancelDischarge(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("CRS_CancelDischarge"), QString(),
                   [&] { return CRS_A13(ctx); });
}

} // namespace ovhl7
