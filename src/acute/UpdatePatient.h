#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// A08: applies the update to the visit's abstract along the mapped-table
// list. A saved abstract gets its updatable fields and a warning; without a
// visit, the event's special echo decides: "I" admits or discharges it (the
// event code set back to A08 afterwards), "C" updates the client index
// only, anything else refuses. Failures of its own are reported as
// "UpdatePatient".
QString UpdatePatient(MessageContext& ctx);

} // namespace ovhl7
