/*
 * Runs the stored procedures that update abstract side tables inside the database. A static table
 * ties each editor's trap label to its procedure and to the upper-cased table name used in the
 * mapped-table list. wholeTableEditorFor finds the row, and runWholeTableEditor builds and
 * executes the call on the shared connection. CJRR_Process and EditAB_SCU call fixed procedures
 * with their own parameters. Every call is skipped when the guard blocks it and is trapped under
 * its label otherwise.
 */
#include "acute/WholeTableEditors.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"

namespace ovhl7 {

namespace {

constexpr auto In = ParamDirection::Input;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// clang-format off
const WholeTableEditor editors[] = {
    {"EditManitoba",                     "HL7_EditManitoba",                     "AB_MANITOBA",                  false},
    {"EditAB_MB_ALC",                    "HL7_EditAB_MB_ALC",                    "AB_MB_ALC",                    false},
    {"EditAB_NACRS",                     "HL7_EditAB_NACRS",                     "AB_NACRS",                     false},
    {"EditAB_UDFieldsInteger",           "HL7_EditAB_UDFieldsInteger",           "AB_UDFIELDSINTEGER",           false},
    {"EditAB_UDFieldsLookUp",            "HL7_EditAB_UDFieldsLookUp",            "AB_UDFIELDSLOOKUP",            false},
    {"EditUDFieldsSmallText",            "HL7_EditAB_UDFieldsSmallText",         "AB_UDFIELDSSMALLTEXT",         false},
    {"EditAB_CCM_CancerCareInformation", "HL7_EditAB_CCM_CancerCareInformation", "AB_CCM_CANCERCAREINFORMATION", true},
    {"EditAB_CCM_Radiation",             "HL7_EditAB_CCM_Radiation",             "AB_CCM_RADIATION",             false},
    {"EditAB_CCM_SystemicDrug",          "HL7_EditAB_CCM_SystemicDrug",          "AB_CCM_SYSTEMICDRUG",          false},
    {"EditAB_CJRR",                      "HL7_EditAB_CJRR",                      "AB_CJRR",                      false},
    {"EditAB_Consult",                   "HL7_EditAB_Consult",                   "AB_CONSULT",                   false},
    {"EditAB_DischargeDiagnosis",        "HL7_EditAB_DischargeDiagnosis",        "AB_DISCHARGEDIAGNOSIS",        false},
    {"EditAB_PresentingComplaints",      "HL7_EditAB_PresentingComplaints",      "AB_PRESENTINGCOMPLAINTS",      false},
    {"EditAB_Project",                   "HL7_EditAB_Project",                   "AB_PROJECT",                   false},
};
// clang-format on

} // namespace

// Linear, case-sensitive search: "AB_NACRS" finds its editor, while "ab_nacrs" gets nullptr. The
// pointer refers to the static table and stays valid for the life of the program.
const WholeTableEditor* wholeTableEditorFor(const QString& mappedTable)
{
    for (const WholeTableEditor& e : editors)
        if (mappedTable == QLatin1String(e.mappedTable))
            return &e;
    return nullptr;
}

// The abstract and history come from the caller rather than from ctx.AbstractID and ctx.History.
void runWholeTableEditor(MessageContext& ctx, const WholeTableEditor& editor, qint32 abstractId,
                         qint32 history)
{
    if (guardBlocks(ctx))
        return;
    trapped(ctx, QLatin1String(editor.name), [&] {
        Command cmd(sharedConnection(ctx), QLatin1String(editor.storedProcedure));
        cmd.append(QStringLiteral("AbID"), VarChar, In, 10, abstractId);
        // Chart and HospitalID go between AbID and History, so the flagged editor's call carries
        // four parameters and every other call carries two.
        if (editor.withChartAndHospital)
            cmd.append(QStringLiteral("Chart"), VarChar, In, 10, ctx.keys.ChartNumber)
                .append(QStringLiteral("HospitalID"), Integer, In, 4, ctx.keys.HospitalID);
        cmd.append(QStringLiteral("History"), Integer, In, 4, history);
        // A failure raised here is trapped under the row's name, which can differ from its
        // procedure's name, as "EditUDFieldsSmallText" does.
        cmd.execute();
    });
}

// The abstract id comes from the caller, and every other value comes from the message keys and the
// event code. AdmitTime is sized to five characters and the other texts to ten.
void CJRR_Process(MessageContext& ctx, qint32 abstractId)
{
    if (guardBlocks(ctx))
        return;
    trapped(ctx, QStringLiteral("CJRR_Process"), [&] {
        const MessageKeys& k = ctx.keys;
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_CJRR_Process"));
        cmd.append(QStringLiteral("AbID"), VarChar, In, 10, abstractId)
            .append(QStringLiteral("Chart"), VarChar, In, 10, k.ChartNumber)
            .append(QStringLiteral("Inst"), VarChar, In, 10, k.InstitutionNumber)
            .append(QStringLiteral("CareType"), VarChar, In, 10, k.CareType)
            .append(QStringLiteral("AdmitDate"), VarChar, In, 10, k.AdmitDate)
            .append(QStringLiteral("AdmitTime"), VarChar, In, 5, k.AdmitTime)
            .append(QStringLiteral("HospitalID"), Integer, In, 4, k.HospitalID)
            .append(QStringLiteral("Event"), VarChar, In, 10, ctx.Event);
        cmd.execute();
    });
}

// Reads ctx.AbstractID and ctx.History, so both must already be set for the current abstract
// before this runs.
void EditAB_SCU(MessageContext& ctx)
{
    if (guardBlocks(ctx))
        return;
    trapped(ctx, QStringLiteral("EditAB_SCU"), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_EditAB_SCU"));
        cmd.append(QStringLiteral("AbID"), VarChar, In, 10, ctx.AbstractID)
            .append(QStringLiteral("History"), VarChar, In, 1, ctx.History);
        cmd.execute();
    });
}

} // namespace ovhl7
