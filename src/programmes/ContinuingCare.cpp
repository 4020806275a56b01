/*
 * Runs the continuing-care event procedures, all through callCC with the same eleven parameters.
 * The admission, discharge and update go through withClientIndex, so a CM_CPI entry ahead in the
 * mapped-table list triggers the client-index refresh before the event's procedure. Each caller
 * traps its own failure under its name. The admission and update wrap the refresh walk in an outer
 * trap named after the event, and the cancellations wrap their caller alone.
 */
#include "programmes/ContinuingCare.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "programmes/ProgrammeSupport.h"

namespace ovhl7 {

namespace {

QString callCC(MessageContext& ctx, const char* name, const char* procedure)
{
    return trapped(ctx, QLatin1String(name), QString(), [&] {
        constexpr auto In = ParamDirection::Input;
        constexpr auto VarChar = ParamType::VarChar;
        constexpr auto Integer = ParamType::Integer;
        const MessageKeys& k = ctx.keys;
        Command cmd(sharedConnection(ctx), QLatin1String(procedure));
        // AbID is both input and output: the identifier already in the context is sent, and slot 0
        // is read back into AbstractID after execution.
        cmd.append(QStringLiteral("AbID"), Integer, ParamDirection::InputOutput, 10, ctx.AbstractID)
            .append(QStringLiteral("HospitalID"), Integer, In, 4, k.HospitalID)
            .append(QStringLiteral("Chart"), VarChar, In, 10, k.ChartNumber)
            .append(QStringLiteral("PatientID"), VarChar, In, 10, ctx.PatientID)
            .append(QStringLiteral("InstCode"), Integer, In, 10, k.InstitutionNumber)
            .append(QStringLiteral("InstString"), VarChar, In, 20, k.Institution)
            .append(QStringLiteral("Event"), VarChar, In, 4, ctx.Event)
            .append(QStringLiteral("SaveHistory"), Integer, In, 10, ctx.History)
            .append(QStringLiteral("ADate"), VarChar, In, 10, k.AdmitDate)
            .append(QStringLiteral("DDate"), VarChar, In, 10, k.DischargeDate)
            .append(QStringLiteral("Msg"), VarChar, ParamDirection::Output, 200);
        cmd.execute();
        // Msg is the eleventh and last parameter, index 10.
        const QString msg = cmd.nonNullText(10);
        ctx.AbstractID = cmd.integer(0);
        return msg;
    });
}

} // namespace

QString CC_A04(MessageContext& ctx)
{
    return callCC(ctx, "CC_A04", "HL7_CC_A04");
}
QString CC_A03(MessageContext& ctx)
{
    return callCC(ctx, "CC_A03", "HL7_CC_A03");
}
QString CC_A08(MessageContext& ctx)
{
    return callCC(ctx, "CC_A08", "HL7_CC_A08");
}
QString CC_A11(MessageContext& ctx)
{
    return callCC(ctx, "CC_A11", "HL7_CC_A11");
}
QString CC_A13(MessageContext& ctx)
{
    return callCC(ctx, "CC_A13", "HL7_CC_A13");
}

QString CC_AdmitPatient(MessageContext& ctx)
{
    // withClientIndex walks the mapped-table list forward from its current position, so the
    // refresh happens only if CM_CPI lies at or after that position.
    return trapped(ctx, QStringLiteral("CC_AdmitPatient"), QString(),
                   [&] { return withClientIndex(ctx, CC_A04); });
}

// Traps nothing itself: a failure of its walk is the dispatcher's.
QString CC_DischargePatient(MessageContext& ctx)
{
    return withClientIndex(ctx, CC_A03);
}

QString CC_UpdatePatient(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("CC_UpdatePatient"), QString(),
                   [&] { return withClientIndex(ctx, CC_A08); });
}

QString CC_CancelAdmit(MessageContext& ctx)
{
    // Cancellations call their procedure directly, with no client-index walk or refresh.
    return trapped(ctx, QStringLiteral("CC_CancelAdmit"), QString(), [&] { return CC_A11(ctx); });
}

QString CC_CancelDischarge(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("CC_CancelDischarge"), QString(),
                   [&] { return CC_A13(ctx); });
}

} // namespace ovhl7
