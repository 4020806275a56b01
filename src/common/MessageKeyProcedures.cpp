/*
 * Runs the message-key stored procedures on the message's shared connection, each inside trapped
 * under its own name. Recordset procedures return the opened rows, or the empty optional given to
 * trapped. The CheckValid variants execute a command with output parameters and copy the outputs
 * by position into ctx.keys, so the positions read must follow the order in which checkValid
 * appends the parameters.
 */
#include "common/MessageKeyProcedures.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "db/OvError.h"

namespace ovhl7 {

namespace {

// This helper serves procedures that take no parameters; it only names the trap and the procedure.
std::optional<Recordset> openRows(MessageContext& ctx, const QString& trapName,
                                  const QString& procedure)
{
    return trapped(ctx, trapName, std::optional<Recordset>(), [&]() -> std::optional<Recordset> {
        Command cmd(sharedConnection(ctx), procedure);
        return cmd.open();
    });
}

// An integer output; null reads as 0. Anything but a whole number fails.
qint64 number(const Command& cmd, int position)
{
    const QVariant v = cmd.output(position);
    if (v.isNull())
        return 0;
    bool ok = false;
    // The value is read through text, so an output that arrives as a string or decimal still
    // parses when it is whole: "12" gives 12, while "12.5" or "abc" throws typeMismatch for the
    // caller's trap.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw Errors::typeMismatch();
    return n;
}

// The outputs of "HL7_CheckValid" in their order; the MH_DAD variant has
// all but the last.
void checkValid(MessageContext& ctx, const QString& procedure, bool withHospital)
{
    using T = ParamType;
    constexpr auto Out = ParamDirection::Output;
    Command cmd(sharedConnection(ctx), procedure);
    cmd.append(QStringLiteral("ChartNumber"), T::VarChar, Out, 10)
        .append(QStringLiteral("AdmitDate"), T::VarChar, Out, 10)
        .append(QStringLiteral("AdmitTime"), T::VarChar, Out, 5)
        .append(QStringLiteral("DischargeDate"), T::VarChar, Out, 10)
        .append(QStringLiteral("DischargeTime"), T::VarChar, Out, 5)
        .append(QStringLiteral("InstitutionNumber"), T::Integer, Out, 4)
        .append(QStringLiteral("Institution"), T::VarChar, Out, 12)
        .append(QStringLiteral("CareType"), T::VarChar, Out, 1)
        .append(QStringLiteral("ICDType"), T::VarChar, Out, 1)
        .append(QStringLiteral("SiteID"), T::Integer, Out, 4)
        .append(QStringLiteral("EncounterNumber"), T::VarChar, Out, 20)
        .append(QStringLiteral("SpecialCase"), T::VarChar, Out, 20);
    // HospitalID is appended last, so positions 0 to 11 mean the same in both variants.
    if (withHospital)
        cmd.append(QStringLiteral("HospitalID"), T::Integer, Out, 4);
    // The outputs can be read only after execute has filled them.
    cmd.execute();

    MessageKeys& k = ctx.keys;
    k.ChartNumber = cmd.text(0);
    k.AdmitDate = cmd.text(1);
    k.AdmitTime = cmd.text(2);
    k.DischargeDate = cmd.text(3);
    k.DischargeTime = cmd.text(4);
    // A null stays empty instead of becoming "0", while 42 becomes "42".
    k.InstitutionNumber = cmd.output(5).isNull() ? QString() : QString::number(number(cmd, 5));
    k.Institution = cmd.text(6);
    k.CareType = cmd.text(7);
    k.ICDType = cmd.text(8);
    // A null SiteID reads as 0 through number.
    k.SiteID = static_cast<qint16>(number(cmd, 9));
    k.EncounterNumber = cmd.text(10);
    k.SpecialCase = cmd.text(11);
    if (withHospital)
        k.HospitalID = static_cast<qint32>(number(cmd, 12));
}

} // namespace

std::optional<Recordset> GetAssignedEvent(MessageContext& ctx, const QString& event)
{
    return trapped(ctx, QStringLiteral("GetAssignedEvent"), std::optional<Recordset>(),
                   [&]() -> std::optional<Recordset> {
                       Command cmd(sharedConnection(ctx), QStringLiteral("HL7_GetAssignedEvent"));
                       // The event is passed as an input VarChar of size 3.
                       cmd.append(QStringLiteral("Event"), ParamType::VarChar,
                                  ParamDirection::Input, 3, event);
                       return cmd.open();
                   });
}

void ClearImportTable(MessageContext& ctx)
{
    // The command is a temporary that is executed at once, and any error it raises goes to
    // trapped.
    trapped(ctx, QStringLiteral("ClearImportTable"),
            [&] { Command(sharedConnection(ctx), QStringLiteral("HL7_ClearImport")).execute(); });
}

void CheckValid(MessageContext& ctx)
{
    trapped(ctx, QStringLiteral("CheckValid"),
            [&] { checkValid(ctx, QStringLiteral("HL7_CheckValid"), true); });
}

void CheckValid_MH_DAD(MessageContext& ctx)
{
    trapped(ctx, QStringLiteral("CheckValid_MH_DAD"),
            [&] { checkValid(ctx, QStringLiteral("HL7_CheckValid_MH_DAD"), false); });
}

std::optional<Recordset> GetSegmentID(MessageContext& ctx)
{
    return openRows(ctx, QStringLiteral("GetSegmentID"), QStringLiteral("HL7_GetSegmentID"));
}

std::optional<Recordset> GetInvalidData(MessageContext& ctx)
{
    return openRows(ctx, QStringLiteral("GetInvalidData"), QStringLiteral("HL7_GetInvalidData"));
}

} // namespace ovhl7
