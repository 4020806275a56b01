#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// Outpatient institutions without abstracts (care type "N"): a visit is
// the client-index entry and its main visit record (ab_main) only.

// A01, A04: refreshes the client index and records the visit; returns the
// volume text. Failures of its own are reported as
// "AdmitNonNACRSOutPatient".
QString AdmitNonNACRSOutPatient(MessageContext& ctx);
// A03, A08, A13: the same steps; failures reach the dispatcher.
QString OutpatientVisit(MessageContext& ctx);
// A11, A23: the client index and the visit record without the volume
// count; the result is empty.
QString OutpatientVisitWithoutVolume(MessageContext& ctx);
// A07: the patient's latest abstract, an inpatient one of another
// institution that no user saved, is taken back; then the visit is
// registered (A04) or, when the message ends it, discharged (A03).
// Failures of its own are reported as "AdmitNonNACRSOutPatientA07".
QString AdmitNonNACRSOutPatientA07(MessageContext& ctx);

} // namespace ovhl7
