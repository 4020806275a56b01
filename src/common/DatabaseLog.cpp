/*
 * Writes a message's trail to the abstracting database through stored procedures. LogMessage
 * creates the entry and stores its key in ctx.LogID; LogNotes and LogProcessed then record against
 * that key, and FinalTask hands the outcome back to the database. LogMessage, LogNotes and
 * FinalTask run inside trapped, so a failure is reported under their own name. LogProcessed
 * swallows every exception instead, because the critical-error report calls it. Texts are cut with
 * left() to the column widths before binding.
 */
#include "common/DatabaseLog.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "db/OvError.h"

namespace ovhl7 {

namespace {

// Column widths; an over-long value is truncated to fit rather than sent whole.
constexpr int TransTimeLength = 22;
constexpr int TransactionLength = 7000;
constexpr int NotesLength = 900;
constexpr int ProcessFlagLength = 30;

} // namespace

void LogMessage(MessageContext& ctx)
{
    trapped(ctx, QStringLiteral("LogMessage"), [&] {
        using T = ParamType;
        constexpr auto In = ParamDirection::Input;
        const MessageKeys& k = ctx.keys;
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_LogMessage"));
        // The output LogID is appended first, so after execute it is parameter 0, which text(0)
        // reads.
        cmd.append(QStringLiteral("LogID"), T::VarChar, ParamDirection::Output, 20)
            .append(QStringLiteral("TransTime"), T::VarChar, In, 22,
                    ctx.ArrivalTime.left(TransTimeLength))
            .append(QStringLiteral("HL7Event"), T::VarChar, In, 10, ctx.Event)
            .append(QStringLiteral("InstitutionNumber"), T::VarChar, In, 10, k.Institution)
            .append(QStringLiteral("ChartNumber"), T::VarChar, In, 10, k.ChartNumber)
            .append(QStringLiteral("AdmitDate"), T::VarChar, In, 20, k.AdmitDate)
            .append(QStringLiteral("AdmitTime"), T::VarChar, In, 20, k.AdmitTime)
            .append(QStringLiteral("EncounterNumber"), T::VarChar, In, 20, k.EncounterNumber)
            .append(QStringLiteral("HL7Transaction"), T::VarChar, In, TransactionLength,
                    ctx.MessageText.left(TransactionLength));
        cmd.execute();
        // If execute throws, trapped skips this assignment, so LogID keeps the value it had before
        // the call.
        ctx.LogID = cmd.text(0);
    });
}

void LogNotes(MessageContext& ctx, const QString& notes)
{
    // Returns before trapped, so a missing entry is neither recorded nor reported.
    if (ctx.LogID.isEmpty())
        return;
    trapped(ctx, QStringLiteral("LogNotes"), [&] {
        constexpr auto In = ParamDirection::Input;
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_LogNotes"));
        cmd.append(QStringLiteral("LogID"), ParamType::VarChar, In, 20, ctx.LogID)
            .append(QStringLiteral("HL7Notes"), ParamType::VarChar, In, NotesLength,
                    notes.left(NotesLength));
        cmd.execute();
    });
}

void LogProcessed(MessageContext& ctx, const QString& notes, const QString& processFlag)
{
    // Uses ctx.connection directly and returns when it is null, where the other functions go
    // through sharedConnection.
    if (ctx.LogID.isEmpty() || !ctx.connection)
        return;
    try {
        using T = ParamType;
        constexpr auto In = ParamDirection::Input;
        Command cmd(*ctx.connection, QStringLiteral("HL7_LogProcessed"));
        cmd.append(QStringLiteral("LogID"), T::VarChar, In, 20, ctx.LogID)
            .append(QStringLiteral("ProcessFlag"), T::VarChar, In, ProcessFlagLength,
                    processFlag.left(ProcessFlagLength))
            .append(QStringLiteral("PatientID"), T::VarChar, In, 10, ctx.PatientID)
            .append(QStringLiteral("AbstractID"), T::VarChar, In, 10, ctx.AbstractID)
            .append(QStringLiteral("HL7Notes"), T::VarChar, In, NotesLength,
                    notes.left(NotesLength));
        cmd.execute();
    } catch (...) {
        // Recording an outcome must never raise a new critical error, least
        // of all while one is being reported.
    }
}

QString FinalTask(MessageContext& ctx, qint32 errorPosition)
{
    return trapped(ctx, QStringLiteral("FinalTask"), QString(), [&] {
        using T = ParamType;
        constexpr auto In = ParamDirection::Input;
        const MessageKeys& k = ctx.keys;
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_FinalTask"));
        // The errorPosition value travels as an integer, and the output ReturnMsg is appended
        // sixth.
        cmd.append(QStringLiteral("AbID"), T::VarChar, In, 10, ctx.AbstractID)
            .append(QStringLiteral("Event"), T::VarChar, In, 4, ctx.Event)
            .append(QStringLiteral("Error"), T::Integer, In, 4, errorPosition)
            .append(QStringLiteral("Chart"), T::VarChar, In, 10, k.ChartNumber)
            .append(QStringLiteral("CareType"), T::VarChar, In, 2, k.CareType)
            .append(QStringLiteral("ReturnMsg"), T::VarChar, ParamDirection::Output, 100);
        cmd.execute();
        // output(5) is the sixth parameter, ReturnMsg.
        const QVariant returned = cmd.output(5);
        // A null return becomes invalidUseOfNull, which trapped reports under "FinalTask" before
        // giving back the empty QString fallback.
        if (returned.isNull())
            throw Errors::invalidUseOfNull();
        return returned.toString();
    });
}

qint32 errorPosition(const QString& resultText)
{
    // indexOf yields -1 when "ERROR" is absent, so adding 1 gives 0. For example, "OK. error: x"
    // finds it at index 4 and returns 5.
    return static_cast<qint32>(
        resultText.indexOf(QLatin1StringView("ERROR"), 0, Qt::CaseInsensitive) + 1);
}

} // namespace ovhl7
