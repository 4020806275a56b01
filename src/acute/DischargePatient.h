#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// A03 (and the discharges of A06, A07 and of an A08 that may discharge):
// closes the visit's abstract with the discharge data of the message, or
// creates it discharged when the visit was never admitted. Refuses a
// discharge without date and time (but for emergency), a visit already
// discharged, and an outpatient abstract that a user has saved; an
// inpatient one that a user saved gets its updatable fields only. Returns
// the client-index text of the CM_CPI step, or an error text. Failures of
// its own are reported as "DischargePatient".
QString DischargePatient(MessageContext& ctx);

} // namespace ovhl7
