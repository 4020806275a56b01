/*
 * Drives the per-table steps of a message by walking its mapped-table list. CM_CPI updates the
 * client index, AB_ABSTRACT edits the abstract, and every other name is looked up in a fixed
 * editor table, then in a few special cases, then in the whole-table editors. The WalkKind decides
 * how AB_ABSTRACT, AB_PATIENTSERVICE and AB_USERDEFINED are handled.
 */
#include "acute/MappedTableWalk.h"

#include "acute/AbstractProcedures.h"
#include "acute/CriticalCareUnitEditor.h"
#include "acute/OccurrenceEditors.h"
#include "acute/PatientService.h"
#include "acute/ProviderEditor.h"
#include "acute/SingleRowEditors.h"
#include "acute/WholeTableEditors.h"
#include "common/CTable.h"
#include "common/MessageContext.h"
#include "programmes/ClientIndex.h"

namespace ovhl7 {

namespace {

// The mapping editors by the table they serve.
struct EditorStep
{
    // Upper-case table name as it must appear in the list; the comparison is exact.
    const char* table;
    void (*editor)(MessageContext&);
};

// Searched in order, so the first entry with a matching name runs and the rest are not tried.
const EditorStep editorSteps[] = {
    {"AB_DEATHINFORMATION", Edit_DeathInformation},
    {"AB_BASICOPTION", Edit_BasicOptions},
    {"AB_ANCILLARY", Edit_Ancillary},
    {"AB_DIAGNOSIS", Edit_Diagnosis},
    {"AB_PROVIDER", Edit_Provider},
    {"AB_INTERVENTION", Edit_Intervention},
    {"AB_BLOOD", Edit_Blood},
    {"AB_SPECIALCAREUNIT", Edit_SpecialCareUnit},
    {"AB_CANCERSTAGING", Edit_CancerStaging},
    {"AB_MENTALHEALTH", Edit_MentalHealth},
    {"AB_MIS", Edit_MIS},
    {"AB_REPRODUCTIVECARE", Edit_ReproductiveCare},
    {"AB_THERAPEUTIC", Edit_Therapeutic},
    {"AB_NOTES", Edit_Notes},
    {"AB_UDABSTRACTING", Edit_UDAbstracting},
};

bool isOneOf(const QString& value, std::initializer_list<const char*> values)
{
    for (const char* v : values)
        if (value == QLatin1String(v))
            return true;
    return false;
}

// The steps that need the abstract; false when the name has none.
bool abstractStep(MessageContext& ctx, WalkKind kind, const QString& name)
{
    for (const EditorStep& s : editorSteps) {
        if (name == QLatin1String(s.table)) {
            s.editor(ctx);
            return true;
        }
    }
    if (name == QLatin1String("AB_PATIENTSERVICE")) {
        // Discharge uses PatientService_A03; Admission calls Edit_PatientService with 2 and Update
        // with 1.
        if (kind == WalkKind::Discharge)
            PatientService_A03(ctx);
        else
            Edit_PatientService(ctx, kind == WalkKind::Admission ? 2 : 1, 0);
        return true;
    }
    if (name == QLatin1String("AB_USERDEFINED")) {
        if (kind != WalkKind::Admission) // user-defined fields wait for the discharge
            Edit_UserDefined(ctx);
        return true;
    }
    // The name is consumed even when the special case is not CJRR, so the whole-table editors
    // never see it.
    if (name == QLatin1String("CJRR_ABSTRACT")) {
        if (ctx.keys.SpecialCase == QLatin1String("CJRR"))
            CJRR_Process(ctx, ctx.AbstractID);
        return true;
    }
    // Tried last, only for names none of the cases above claimed.
    if (const WholeTableEditor* e = wholeTableEditorFor(name)) {
        runWholeTableEditor(ctx, *e, ctx.AbstractID, ctx.History);
        return true;
    }
    // The caller ignores this result, so unknown names are simply passed over.
    return false;
}

} // namespace

bool admissionCreatesAbstract(const QString& event, const QString& careType)
{
    // Example: A04 with care type A gives false, while A01 with A gives true. Events other than
    // A10, A01 and A04 never create one.
    if (event == QLatin1String("A10"))
        return true;
    if (event == QLatin1String("A01"))
        return isOneOf(careType, {"A", "B", "D"});
    if (event == QLatin1String("A04"))
        return isOneOf(careType, {"B", "D"});
    return false;
}

std::optional<QString> walkMappedTables(MessageContext& ctx, WalkKind kind)
{
    std::optional<QString> cpiText;
    // Without a list there is nothing to walk, and no CPI text is returned.
    if (!ctx.table)
        return cpiText;
    CTable& list = *ctx.table;
    // Starts at the list's current position and leaves it at its end.
    for (; !list.eof(); list.MoveNext()) {
        const QString name = list.Data();
        if (name == QLatin1String("CM_CPI")) {
            // The patient identifier is set before EditCPI so the index edit has it.
            ctx.PatientID = GetPatientID(ctx);
            EditCPI(ctx);
            // If the list holds CM_CPI more than once, the last step's text is returned.
            cpiText = CPIVolumeUpdate(ctx);
        } else if (name == QLatin1String("AB_ABSTRACT")) {
            // Discharge and Update always edit the abstract; Admission only for the combinations
            // admissionCreatesAbstract accepts.
            if (kind != WalkKind::Admission ||
                admissionCreatesAbstract(ctx.Event, ctx.keys.CareType))
                EditAbstract(ctx, ctx.AbstractID, ctx.History);
        } else if (ctx.AbstractID > 0) {
            abstractStep(ctx, kind, name);
        }
    }
    return cpiText;
}

} // namespace ovhl7
