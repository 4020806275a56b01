/*
 * Calls the stored procedures for one abstract through Command on the message's shared connection.
 * Each call is wrapped in trapped() under its own caller-facing name. Inputs come from the
 * context's keys or from arguments. Outputs are read back by position after execute, so the order
 * of the append calls fixes the indices used. UpdateHistory, EditAbstract and EditAB_Main check
 * guardBlocks first and return without touching the database when it blocks.
 */
#include "acute/AbstractProcedures.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"

namespace ovhl7 {

namespace {

constexpr auto In = ParamDirection::Input;
constexpr auto Out = ParamDirection::Output;
constexpr auto InOut = ParamDirection::InputOutput;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// The procedures that take nothing but an abstract identifier.
void byAbstract(MessageContext& ctx, const char* name, const char* procedure, qint32 abstractId)
{
    // The trap name is the caller-facing one, e.g. "ClearPatientInformation", while procedure is
    // the database name, e.g. "HL7_ClearPatient".
    trapped(ctx, QLatin1String(name), [&] {
        Command cmd(sharedConnection(ctx), QLatin1String(procedure));
        cmd.append(QStringLiteral("AbstractID"), Integer, In, 4, abstractId);
        cmd.execute();
    });
}

} // namespace

void ClearPatientInformation(MessageContext& ctx, qint32 abstractId)
{
    byAbstract(ctx, "ClearPatientInformation", "HL7_ClearPatient", abstractId);
}

qint32 GetSaveHistory(MessageContext& ctx, qint32 abstractId)
{
    return trapped(ctx, QStringLiteral("GetSaveHistory"), qint32(0), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_GetAbHistory"));
        // This procedure takes "@"-prefixed names, unlike the others here. @Count is the second
        // parameter.
        cmd.append(QStringLiteral("@ID"), Integer, In, 4, abstractId)
            .append(QStringLiteral("@Count"), Integer, Out, 4);
        cmd.execute();
        // Position 1 is @Count.
        return cmd.integer(1);
    });
}

void A06_EditERAbstract(MessageContext& ctx, qint32 abstractId)
{
    byAbstract(ctx, "A06_EditERAbstract", "HL7_A06_EditERAbstract", abstractId);
}

void UpdateHistory(MessageContext& ctx)
{
    // The guard is checked before trapped, so no command is built once the message is blocked.
    if (guardBlocks(ctx))
        return;
    trapped(ctx, QStringLiteral("UpdateHistory"), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("I_AB_History"));
        cmd.append(QStringLiteral("AbID"), Integer, In, 4, ctx.AbstractID)
            .append(QStringLiteral("History"), Integer, In, 4, 88888);
        cmd.execute();
    });
}

qint32 SqlPatientAdmit(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("SqlPatientAdmit"), qint32(0), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_SqlPatientAdmit"));
        cmd.append(QStringLiteral("Chart"), VarChar, In, 10, ctx.keys.ChartNumber)
            .append(QStringLiteral("ADate"), VarChar, In, 10, ctx.keys.AdmitDate)
            .append(QStringLiteral("ATime"), VarChar, In, 10, ctx.keys.AdmitTime)
            .append(QStringLiteral("Count"), Integer, Out, 4);
        cmd.execute();
        // Count is the fourth parameter appended, hence position 3.
        return cmd.integer(3);
    });
}

void SqlPatientDischarge(MessageContext& ctx, qint32& abstractId, QString& dischargeTime)
{
    trapped(ctx, QStringLiteral("SqlPatientDischarge"), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_SqlPatientDischarge"));
        cmd.append(QStringLiteral("Chart"), VarChar, In, 10, ctx.keys.ChartNumber)
            .append(QStringLiteral("ADate"), VarChar, In, 10, ctx.keys.AdmitDate)
            .append(QStringLiteral("ATime"), VarChar, In, 5, ctx.keys.AdmitTime)
            .append(QStringLiteral("Inst"), Integer, In, 4, ctx.keys.InstitutionNumber)
            .append(QStringLiteral("AbID"), Integer, Out, 10)
            .append(QStringLiteral("DTime"), VarChar, Out, 5);
        cmd.execute();
        // AbID is position 4 and DTime position 5. These assignments come after execute, so if it
        // throws, the caller's variables keep what they held.
        abstractId = cmd.integer(4);
        dischargeTime = cmd.text(5);
    });
}

void SqlPatientUpdate(MessageContext& ctx, qint32& abstractId, QString& dischargeDate,
                      QString& dischargeTime)
{
    trapped(ctx, QStringLiteral("SqlPatientUpdate"), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_SqlPatientUpdate"));
        cmd.append(QStringLiteral("Chart"), VarChar, In, 10, ctx.keys.ChartNumber)
            .append(QStringLiteral("ADate"), VarChar, In, 10, ctx.keys.AdmitDate)
            .append(QStringLiteral("ATime"), VarChar, In, 5, ctx.keys.AdmitTime)
            .append(QStringLiteral("Inst"), Integer, In, 4, ctx.keys.InstitutionNumber)
            .append(QStringLiteral("Enc"), VarChar, In, 20, ctx.keys.EncounterNumber)
            .append(QStringLiteral("AbID"), Integer, Out, 10)
            .append(QStringLiteral("DDate"), VarChar, Out, 10)
            .append(QStringLiteral("DTime"), VarChar, Out, 5);
        cmd.execute();
        // With Enc added, the outputs sit at positions 5, 6 and 7.
        abstractId = cmd.integer(5);
        dischargeDate = cmd.text(6);
        dischargeTime = cmd.text(7);
    });
}

void EditAbstract(MessageContext& ctx, qint32& abstractId, qint32 history)
{
    if (guardBlocks(ctx))
        return;
    trapped(ctx, QStringLiteral("EditAbstract"), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_EditAbstract"));
        // AbID goes in as the current identifier (-1 for a new abstract) and comes back in the
        // same parameter.
        cmd.append(QStringLiteral("AbID"), VarChar, InOut, 10, abstractId)
            .append(QStringLiteral("History"), Integer, In, 4, history)
            .append(QStringLiteral("Chart"), VarChar, In, 10, ctx.keys.ChartNumber)
            .append(QStringLiteral("CareType"), VarChar, In, 10, ctx.keys.CareType)
            .append(QStringLiteral("Site"), VarChar, In, 10, ctx.keys.SiteID)
            .append(QStringLiteral("Inst"), VarChar, In, 10, ctx.keys.InstitutionNumber)
            .append(QStringLiteral("ICDType"), VarChar, In, 10, ctx.keys.ICDType)
            .append(QStringLiteral("Event"), VarChar, In, 10, ctx.Event)
            .append(QStringLiteral("EncNo"), VarChar, In, 20, ctx.keys.EncounterNumber);
        cmd.execute();
        // The InputOutput AbID is the first parameter, so the new or existing identifier is read
        // from position 0.
        abstractId = cmd.integer(0);
    });
}

void EditAB_Main(MessageContext& ctx)
{
    if (guardBlocks(ctx))
        return;
    trapped(ctx, QStringLiteral("EditAB_Main"), [&] {
        const MessageKeys& k = ctx.keys;
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_EditAB_Main"));
        cmd.append(QStringLiteral("PatientID"), VarChar, In, 10, ctx.PatientID)
            .append(QStringLiteral("ICDType"), VarChar, In, 2, k.ICDType)
            .append(QStringLiteral("CareType"), VarChar, In, 2, k.CareType)
            .append(QStringLiteral("Chart"), VarChar, In, 10, k.ChartNumber)
            .append(QStringLiteral("ADate"), VarChar, In, 10, k.AdmitDate)
            .append(QStringLiteral("ATime"), VarChar, In, 5, k.AdmitTime)
            .append(QStringLiteral("Inst"), Integer, In, 10, k.InstitutionNumber)
            .append(QStringLiteral("DDate"), VarChar, In, 10, k.DischargeDate)
            .append(QStringLiteral("DTime"), VarChar, In, 5, k.DischargeTime)
            .append(QStringLiteral("Enc"), VarChar, In, 20, k.EncounterNumber)
            .append(QStringLiteral("Event"), VarChar, In, 3, ctx.Event)
            .append(QStringLiteral("HospitalID"), Integer, In, 4, k.HospitalID);
        // Nothing is read back; the procedure only takes the visit's keys and the patient
        // identifier.
        cmd.execute();
    });
}

} // namespace ovhl7
