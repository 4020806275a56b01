#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// A01, A10, and A04 of day surgery and emergency: refuses a visit that
// already has an abstract (same chart, admit date and time), else creates
// the abstract and fills its tables along the mapped-table list. Returns
// the client-index text of the CM_CPI step, or an error text. Failures of
// its own are reported as "AdmitPatient".
QString AdmitPatient(MessageContext& ctx);

} // namespace ovhl7
