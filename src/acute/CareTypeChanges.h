#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// A06 at an inpatient institution: the patient's open outpatient visit is
// settled as the event's special echo says (taken back, closed on its
// admit date, or kept as the start of the stay), then the inpatient visit
// is admitted, or discharged when the message already ends it. An
// inpatient or a user-saved outpatient abstract refuses. Failures of its
// own are reported as "ChangeToInpatient".
QString ChangeToInpatient(MessageContext& ctx);

// A07 at an outpatient institution: the patient's latest inpatient
// abstract is taken back (unless a user saved it), then the outpatient
// visit is registered, or discharged when the message ends it. Failures of
// its own are reported as "ChangeToOutpatient".
QString ChangeToOutpatient(MessageContext& ctx);

} // namespace ovhl7
