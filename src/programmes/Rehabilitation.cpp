/*
 * The rehabilitation handlers check the stored stay through lookup procedures on the shared
 * connection. They then either refuse the event with a coded result text or walk the mapped-table
 * list to refresh the client index and write the record. Lookups write ctx.AbstractID as a side
 * output and return the save history, which the handlers keep in ctx.History before the edit or
 * removal reads both. Each public function runs its work inside trapped, under its own name and
 * with a fallback value.
 */
#include "programmes/Rehabilitation.h"

#include "common/GetResultText.h"
#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "programmes/ClientIndex.h"
#include "programmes/ProgrammeSupport.h"

namespace ovhl7 {

namespace {

// Short aliases for the parameter directions and types that every append below uses.
constexpr auto In = ParamDirection::Input;
constexpr auto Out = ParamDirection::Output;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// Chart, ADate and InstCode: how every lookup names the stay.
Command stayLookup(MessageContext& ctx, const char* procedure)
{
    // Parameters are positional: Chart is 0, ADate 1 and InstCode 2, so any output appended
    // afterwards starts at index 3. That is why callers read integer(3) and integer(4).
    Command cmd(sharedConnection(ctx), QLatin1String(procedure));
    cmd.append(QStringLiteral("Chart"), VarChar, In, 10, ctx.keys.ChartNumber)
        .append(QStringLiteral("ADate"), VarChar, In, 10, ctx.keys.AdmitDate)
        .append(QStringLiteral("InstCode"), VarChar, In, 10, ctx.keys.InstitutionNumber);
    return cmd;
}

// HL7_RH_SqlCancelDischarge and HL7_RH_SqlCancelAdmit.
qint32 cancelLookup(MessageContext& ctx, const char* name, const char* procedure)
{
    // The fallback 0 is the history reported when trapped does not return the lambda's value;
    // ctx.AbstractID is assigned only after execute returns.
    return trapped(ctx, QLatin1String(name), qint32(0), [&] {
        Command cmd = stayLookup(ctx, procedure);
        cmd.append(QStringLiteral("AbID"), Integer, Out, 4)
            .append(QStringLiteral("History"), Integer, Out, 4);
        cmd.execute();
        // AbID and History were appended after the three stay keys, so they sit at indexes 3 and
        // 4.
        const qint32 abId = cmd.integer(3);
        const qint32 history = cmd.integer(4);
        // Kept in ctx so that cancel can test it and removeByAbstract can pass it on to the delete
        // procedure.
        ctx.AbstractID = abId;
        return history;
    });
}

// The ten parameters of HL7_RH_ClientInfo and HL7_RH_A08.
Command clientInfo(MessageContext& ctx, const char* procedure, ParamDirection abIdDirection,
                   qint32 abstractId, qint32 history)
{
    const MessageKeys& k = ctx.keys;
    Command cmd(sharedConnection(ctx), QLatin1String(procedure));
    // AbID must stay first: with InputOutput, RH_Edit_ClientInfo reads the identifier back from
    // index 0. The remaining nine follow the procedure's positional order, so reordering them
    // shifts every value.
    cmd.append(QStringLiteral("AbID"), VarChar, abIdDirection, 10, abstractId)
        .append(QStringLiteral("History"), Integer, In, 4, history)
        .append(QStringLiteral("Chart"), VarChar, In, 10, k.ChartNumber)
        .append(QStringLiteral("CareType"), VarChar, In, 2, k.CareType)
        .append(QStringLiteral("Inst"), VarChar, In, 10, k.InstitutionNumber)
        .append(QStringLiteral("ICDType"), VarChar, In, 2, k.ICDType)
        .append(QStringLiteral("Event"), VarChar, In, 4, ctx.Event)
        .append(QStringLiteral("Enc"), VarChar, In, 20, k.EncounterNumber)
        .append(QStringLiteral("ADate"), VarChar, In, 10, k.AdmitDate)
        .append(QStringLiteral("DDate"), VarChar, In, 10, k.DischargeDate);
    return cmd;
}

// Passes only ctx.AbstractID, so a lookup must have set it first.
void removeByAbstract(MessageContext& ctx, const char* name, const char* procedure)
{
    trapped(ctx, QLatin1String(name), [&] {
        Command cmd(sharedConnection(ctx), QLatin1String(procedure));
        cmd.append(QStringLiteral("AbID"), VarChar, In, 10, ctx.AbstractID);
        cmd.execute();
    });
}

// The walk of admission, discharge and update: to the end of the list, the
// client-index refresh at CM_CPI (its text kept as the result) and the edit
// at RH_CLIENTINFO, in the order of the list.
template <typename Edit> QString walk(MessageContext& ctx, Edit edit)
{
    // Stays empty when there is no table list or no CM_CPI entry.
    QString result;
    if (!ctx.table)
        return result;
    CTable& t = *ctx.table;
    // Moves the shared cursor from wherever it stands to the end and never rewinds it, so a second
    // walk on the same ctx finds nothing.
    for (; !t.eof(); t.MoveNext()) {
        // Names are compared in upper case, and every name other than these two is skipped.
        const QString name = t.Data().toUpper();
        // If CM_CPI is listed twice, the text of the last refresh is the one returned.
        if (name == QLatin1String("CM_CPI"))
            result = refreshClientIndex(ctx);
        else if (name == QLatin1String("RH_CLIENTINFO"))
            edit();
    }
    return result;
}

// A13, A11: the abstract of that side must exist and be unsaved.
QString cancel(MessageContext& ctx, qint32 (*lookup)(MessageContext&), int notFound, int saved,
               void (*remove)(MessageContext&))
{
    // The lookup writes ctx.AbstractID; its return value is the save history.
    ctx.History = lookup(ctx);
    // Zero or -1 counts as not found, giving -14 for A13 or -16 for A11.
    if (ctx.AbstractID <= 0)
        return GetResultText(ctx, notFound);
    // Any history of 1 or more means the abstract was saved. For example, history 2 gives -15 for
    // A13 or -17 for A11.
    if (ctx.History >= 1)
        return GetResultText(ctx, saved);
    // Only an existing, unsaved abstract is removed; the empty string signals success.
    remove(ctx);
    return QString();
}

} // namespace

qint32 RH_SqlPatientAdmit(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("RH_SqlPatientAdmit"), qint32(0), [&] {
        Command cmd = stayLookup(ctx, "HL7_RH_SqlPatientAdmit");
        cmd.append(QStringLiteral("Count"), Integer, Out, 4);
        cmd.execute();
        // Count is the first output, at index 3.
        return cmd.integer(3);
    });
}

qint32 RH_SqlPatientDischarge(MessageContext& ctx, qint32& missingAdmit)
{
    return trapped(ctx, QStringLiteral("RH_SqlPatientDischarge"), qint32(0), [&] {
        Command cmd = stayLookup(ctx, "HL7_RH_SqlPatientDischarge");
        cmd.append(QStringLiteral("Count"), Integer, Out, 4)
            .append(QStringLiteral("MissingAdmit"), Integer, Out, 4);
        cmd.execute();
        const qint32 count = cmd.integer(3);
        // missingAdmit is written only when execute returns normally.
        missingAdmit = cmd.integer(4);
        return count;
    });
}

qint32 RH_SqlPatientUpdate(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("RH_SqlPatientUpdate"), qint32(0), [&] {
        Command cmd = stayLookup(ctx, "HL7_RH_SqlPatientUpdate");
        // Enc takes index 3, so AbID and History move to indexes 4 and 5.
        cmd.append(QStringLiteral("Enc"), VarChar, In, 20, ctx.keys.EncounterNumber)
            .append(QStringLiteral("AbID"), Integer, Out, 4)
            .append(QStringLiteral("History"), Integer, Out, 4);
        cmd.execute();
        const qint32 abId = cmd.integer(4);
        const qint32 history = cmd.integer(5);
        ctx.AbstractID = abId;
        return history;
    });
}

qint32 RH_SqlCancelDischarge(MessageContext& ctx)
{
    return cancelLookup(ctx, "RH_SqlCancelDischarge", "HL7_RH_SqlCancelDischarge");
}

qint32 RH_SqlCancelAdmit(MessageContext& ctx)
{
    return cancelLookup(ctx, "RH_SqlCancelAdmit", "HL7_RH_SqlCancelAdmit");
}

// abstractId is passed in and read back. Because walk passes ctx.AbstractID itself, the first
// RH_CLIENTINFO entry replaces -1 with the new identifier, and later entries update that same
// abstract.
void RH_Edit_ClientInfo(MessageContext& ctx, qint32& abstractId, qint32 history)
{
    trapped(ctx, QStringLiteral("RH_Edit_ClientInfo"), [&] {
        Command cmd =
            clientInfo(ctx, "HL7_RH_ClientInfo", ParamDirection::InputOutput, abstractId, history);
        cmd.execute();
        // Index 0 is AbID, now holding the procedure's identifier.
        abstractId = cmd.integer(0);
    });
}

// Here AbID is input only; the existing abstract is updated and nothing is read back.
void RH_UpdateMultiAbstract(MessageContext& ctx, qint32 abstractId, qint32 history)
{
    trapped(ctx, QStringLiteral("RH_UpdateMultiAbstract"),
            [&] { clientInfo(ctx, "HL7_RH_A08", In, abstractId, history).execute(); });
}

void RH_A13(MessageContext& ctx)
{
    removeByAbstract(ctx, "RH_A13", "HL7_RH_A13");
}

void RH_A11(MessageContext& ctx)
{
    removeByAbstract(ctx, "RH_A11", "HL7_RH_A11");
}

// A count of 1 or more means the stay is already stored, giving -11. Otherwise AbstractID -1 and
// History 0 ask HL7_RH_ClientInfo for a new abstract.
QString RH_AdmitPatient(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("RH_AdmitPatient"), QString(), [&] {
        if (RH_SqlPatientAdmit(ctx) >= 1)
            return GetResultText(ctx, -11);
        ctx.AbstractID = -1;
        ctx.History = 0;
        return walk(ctx, [&] { RH_Edit_ClientInfo(ctx, ctx.AbstractID, ctx.History); });
    });
}

QString RH_DischargePatient(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("RH_DischargePatient"), QString(), [&] {
        qint32 missingAdmit = 0;
        const qint32 discharged = RH_SqlPatientDischarge(ctx, missingAdmit);
        // Checked before the discharge count, so -18 wins over -12 when both apply.
        if (missingAdmit == 1)
            return GetResultText(ctx, -18);
        if (discharged >= 1)
            return GetResultText(ctx, -12);
        // Same fresh-abstract setup as admission.
        ctx.AbstractID = -1;
        ctx.History = 0;
        return walk(ctx, [&] { RH_Edit_ClientInfo(ctx, ctx.AbstractID, ctx.History); });
    });
}

QString RH_UpdatePatient(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("RH_UpdatePatient"), QString(), [&] {
        // The lookup sets ctx.AbstractID. A positive value means the stay was found; otherwise the
        // result is -13 and nothing is written.
        ctx.History = RH_SqlPatientUpdate(ctx);
        if (ctx.AbstractID > 0)
            return walk(ctx, [&] { RH_UpdateMultiAbstract(ctx, ctx.AbstractID, ctx.History); });
        return GetResultText(ctx, -13);
    });
}

QString RH_CancelDischarge(MessageContext& ctx)
{
    // A13 uses codes -14 and -15 and removes through RH_A13.
    return trapped(ctx, QStringLiteral("RH_CancelDischarge"), QString(),
                   [&] { return cancel(ctx, RH_SqlCancelDischarge, -14, -15, RH_A13); });
}

QString RH_CancelAdmit(MessageContext& ctx)
{
    // A11 uses codes -16 and -17 and removes through RH_A11.
    return trapped(ctx, QStringLiteral("RH_CancelAdmit"), QString(),
                   [&] { return cancel(ctx, RH_SqlCancelAdmit, -16, -17, RH_A11); });
}

QString RH_DeletePatientRecord(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("RH_DeletePatientRecord"), QString(), [&] {
        // Unlike RH_CancelAdmit, the save history is stored but never tested, so a saved abstract
        // is removed too.
        ctx.History = RH_SqlCancelAdmit(ctx);
        if (ctx.AbstractID < 1)
            return GetResultText(ctx, -16);
        RH_A11(ctx);
        return QString();
    });
}

} // namespace ovhl7
