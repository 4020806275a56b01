#pragma once

#include "db/Recordset.h"

namespace ovhl7 {

struct MessageContext;

// The mapping views: for one abstract table, the import rows of the current
// message that its mapping assigns to it, with the columns MapToField, Data,
// LookUpValue, Occurrence and IsUpdatable. Each view is the stored procedure
// HL7_GetViewAB_ followed by its table word; the last result set it returns
// is the view (leading counts are skipped). Unguarded; a failure is reported
// under the view's own name (GetViewAB_Diagnosis, ...) and gives an empty
// recordset.
enum class MappingView
{
    Provider,
    PatientService,
    BasicOption,
    Blood,
    UDAbstracting,
    CancerStaging,
    DeathInformation,
    Diagnosis,
    Intervention,
    MentalHealth,
    MIS,
    Notes,
    ReproductiveCare,
    SpecialCareUnit,
    Therapeutic,
    UserDefined,
    Ancillary,
};

Recordset GetViewAB(MessageContext& ctx, MappingView view);

// The procedure's name as reported: "GetViewAB_" and the table word.
QString mappingViewName(MappingView view);

} // namespace ovhl7
