#pragma once

namespace ovhl7 {

struct MessageContext;

// The mapping editors of the tables with one row per occurrence. A message
// occurrence that matches a stored row's number updates that row; one that
// does not is added: after the highest stored number for diagnoses (the
// first diagnosis of an abstract is of type 11) and MIS, under the
// message's own number for interventions. Each row is saved at once;
// guarded; failures reported under the editor's own name.
void Edit_Diagnosis(MessageContext& ctx);    // lookup only
void Edit_Intervention(MessageContext& ctx); // lookup, else raw
void Edit_MIS(MessageContext& ctx);          // lookup, else raw

} // namespace ovhl7
