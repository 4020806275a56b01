/*
 * Wraps the client-index stored procedures. Each one builds a Command on the context's shared
 * connection, appends parameters in order, executes it and reads outputs by parameter index, all
 * inside trapped under its own name. The composite operations first store the GetPatientID result
 * in ctx.PatientID; EditCPI then sends that value and writes back the one the procedure returns,
 * and the volume call reports counts last. The guarded operations consult guardBlocks before
 * touching the database.
 */
#include "programmes/ClientIndex.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "programmes/ProgrammeSupport.h"

namespace ovhl7 {

namespace {

constexpr auto In = ParamDirection::Input;
constexpr auto Out = ParamDirection::Output;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// HL7_CPIVolumeUpdate and HL7_CPIVolumeCreate take the same parameters.
QString volume(MessageContext& ctx, const char* name, const char* procedure)
{
    // When guardBlocks reports true, the procedure is never called and the result is an empty
    // text.
    if (guardBlocks(ctx))
        return {};
    return trapped(ctx, QLatin1String(name), QString(), [&] {
        Command cmd(sharedConnection(ctx), QLatin1String(procedure));
        cmd.append(QStringLiteral("Msg"), VarChar, Out, 50)
            .append(QStringLiteral("HospitalID"), Integer, In, 4, ctx.keys.HospitalID);
        cmd.execute();
        // Msg is the first parameter appended, hence index 0.
        return cmd.text(0);
    });
}

} // namespace

qint32 GetPatientID(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("GetPatientID"), qint32(0), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_GetPatientID"));
        cmd.append(QStringLiteral("@Chart"), VarChar, In, 10, ctx.keys.ChartNumber)
            .append(QStringLiteral("@PatID"), Integer, Out, 4)
            .append(QStringLiteral("HospitalID"), Integer, In, 4, ctx.keys.HospitalID);
        cmd.execute();
        // @PatID is output slot 1, sitting between the chart and hospital inputs.
        return cmd.integer(1);
    });
}

void EditCPI(MessageContext& ctx)
{
    if (guardBlocks(ctx))
        return;
    trapped(ctx, QStringLiteral("EditCPI"), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_EditCPI"));
        // PatientID goes in and comes back: the value read at slot 0 replaces ctx.PatientID, so an
        // identifier given to a new entry reaches the later calls.
        cmd.append(QStringLiteral("PatID"), VarChar, ParamDirection::InputOutput, 10, ctx.PatientID)
            .append(QStringLiteral("Chart"), VarChar, In, 10, ctx.keys.ChartNumber)
            .append(QStringLiteral("HospitalID"), Integer, In, 4, ctx.keys.HospitalID);
        cmd.execute();
        ctx.PatientID = cmd.integer(0);
    });
}

QString CPIVolumeUpdate(MessageContext& ctx)
{
    return volume(ctx, "CPIVolumeUpdate", "HL7_CPIVolumeUpdate");
}

QString CPIVolumeNew(MessageContext& ctx)
{
    return volume(ctx, "CPIVolumeNew", "HL7_CPIVolumeCreate");
}

QString refreshClientIndex(MessageContext& ctx)
{
    // The order matters: EditCPI receives whatever PatientID is set here, whether -1 or an
    // existing identifier.
    ctx.PatientID = GetPatientID(ctx);
    EditCPI(ctx);
    return CPIVolumeUpdate(ctx);
}

QString CPIChartAdd(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("CPIChartAdd"), QString(), [&] {
        ctx.PatientID = GetPatientID(ctx);
        // Only -1 lets the chart through. Any other value refuses it, including 0 from a trapped
        // GetPatientID failure; for example, chart A1 found as 57 gives "Error: ChartNumber(A1)
        // exists in CPI.".
        if (ctx.PatientID != -1)
            return QStringLiteral("Error: ChartNumber(") + ctx.keys.ChartNumber +
                   QStringLiteral(") exists in CPI.");
        EditCPI(ctx);
        return CPIVolumeNew(ctx);
    });
}

QString CPIChartUpdate(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("CPIChartUpdate"), QString(), [&] {
        ctx.PatientID = GetPatientID(ctx);
        // Special echo "C" lets a chart with no entry through, so EditCPI receives -1. Otherwise a
        // missing chart is reported and nothing is written.
        if (ctx.SpecialEcho != QLatin1String("C") && ctx.PatientID == -1)
            return QStringLiteral("Error: ChartNumber(") + ctx.keys.ChartNumber +
                   QStringLiteral(") does not exist in CPI.");
        EditCPI(ctx);
        return CPIVolumeUpdate(ctx);
    });
}

QString GetInstitutionNumber(MessageContext& ctx)
{
    return trapped(ctx, QStringLiteral("GetInstitutionNumber"), QString(), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_GetInstitutionNumber"));
        cmd.append(QStringLiteral("AbstractID"), Integer, In, 4, ctx.AbstractID)
            .append(QStringLiteral("InstitutionString"), VarChar, Out, 12);
        cmd.execute();
        return cmd.text(1);
    });
}

qint16 GetProviderType(MessageContext& ctx, const QString& cihiValue)
{
    return trapped(ctx, QStringLiteral("GetProviderType"), qint16(0), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_GetProviderType"));
        cmd.append(QStringLiteral("CihiValue"), VarChar, In, 12, cihiValue)
            .append(QStringLiteral("Code"), Integer, Out, 4);
        cmd.execute();
        // A null Code yields 0 without ever being read as an integer.
        if (cmd.output(1).isNull())
            return qint16(0);
        const qint32 code = cmd.integer(1);
        // The code must fit 16 bits. For example, 40000 throws the Overflow error, which is raised
        // inside trapped and so ends in the default 0.
        if (code < -32768 || code > 32767)
            throw OvError(6, QStringLiteral("Overflow"));
        return static_cast<qint16>(code);
    });
}

QVariant GetProviderService(MessageContext& ctx, qint32 provider)
{
    return trapped(ctx, QStringLiteral("GetProviderService"), QVariant(), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_GetProviderService"));
        cmd.append(QStringLiteral("Provider"), Integer, In, 12, provider)
            .append(QStringLiteral("Code"), Integer, Out, 4);
        cmd.execute();
        // The raw output is returned so that a null Code stays distinguishable from a number.
        return cmd.output(1);
    });
}

qint32 GetMaxOcc(MessageContext& ctx, const QString& table, qint32 absId)
{
    return trapped(ctx, QStringLiteral("GetMaxOcc"), qint32(0), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_GetMaxOcc"));
        cmd.append(QStringLiteral("Table"), VarChar, In, 50, table)
            .append(QStringLiteral("AbsID"), Integer, In, 4, absId)
            .append(QStringLiteral("OCC"), Integer, Out, 4);
        cmd.execute();
        // OCC is the third parameter, index 2.
        return cmd.integer(2);
    });
}

} // namespace ovhl7
