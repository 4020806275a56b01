#pragma once

namespace ovhl7 {

struct MessageContext;

// Intensive and coronary care of an acute inpatient stay: the message's mapped
// values go into the most recent AB_SpecialCareUnit row of the stay's abstract,
// which starts at occurrence 1 for a stay that has none yet. Every value is
// saved on its own. Stays of other care types have no such rows. Sites whose
// event is set up with echo "U" keep these rows with their own EditAB_SCU.
// Nothing is done once the message has failed; a failure here is reported as
// "Edit_SpecialCareUnit".
void Edit_SpecialCareUnit(MessageContext& ctx);

} // namespace ovhl7
