#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// Taking back what earlier messages did to a visit's abstract, found by
// chart, admit date and time and institution. Each returns its result
// text and reports its own failures under its name.

// A11, A32: the cancelled admission's abstract is cleared, unless it is
// completed or a user has saved it.
QString DeletePatient(MessageContext& ctx);
// A23: the visit's abstract is cleared whatever its state.
QString DeletePatientRecord(MessageContext& ctx);
// A13: the discharge is taken back (HL7_CancelDischarge), or for the
// outpatient visits the special echo names the whole visit is cleared;
// refused once a user has saved the abstract.
QString CancelDischargePatient(MessageContext& ctx);

} // namespace ovhl7
