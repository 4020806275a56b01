#include "acute/MappingViews.h"

#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"

namespace ovhl7 {

namespace {

// The table word of each view, in the order of MappingView.
// GetViewAB_Provider, GetViewAB_PatientService, GetViewAB_BasicOption,
// GetViewAB_Blood, GetViewAB_UDAbstracting, GetViewAB_CancerStaging,
// GetViewAB_DeathInformation, GetViewAB_Diagnosis, GetViewAB_Intervention,
// GetViewAB_MentalHealth, GetViewAB_MIS, GetViewAB_Notes,
// GetViewAB_ReproductiveCare, GetViewAB_SpecialCareUnit,
// GetViewAB_Therapeutic, GetViewAB_UserDefined, GetViewAB_Ancillary.
const char* const tableWords[] = {
    "Provider",
    "PatientService",
    "BasicOption",
    "Blood",
    "UDAbstracting",
    "CancerStaging",
    "DeathInformation",
    "Diagnosis",
    "Intervention",
    "MentalHealth",
    "MIS",
    "Notes",
    "ReproductiveCare",
    "SpecialCareUnit",
    "Therapeutic",
    "UserDefined",
    "Ancillary",
};

QLatin1String word(MappingView view)
{
    return QLatin1String(tableWords[static_cast<int>(view)]);
}

} // namespace

QString mappingViewName(MappingView view)
{
    return QStringLiteral("GetViewAB_") + word(view);
}

Recordset GetViewAB(MessageContext& ctx, MappingView view)
{
    return trapped(ctx, mappingViewName(view), Recordset(), [&] {
        Command cmd(sharedConnection(ctx), QStringLiteral("HL7_GetViewAB_") + word(view));
        return cmd.open();
    });
}

} // namespace ovhl7
