#pragma once

#include <QString>
#include <optional>

namespace ovhl7 {

struct MessageContext;

// Which handler walks the mapped-table list: they differ in the abstract
// step, the user-defined fields and the patient-service step.
enum class WalkKind
{
    Admission, // AB_ABSTRACT only for the events and care types that create one
    Discharge, // AB_USERDEFINED written; PatientService_A03
    Update,    // AB_USERDEFINED written; Edit_PatientService overwrites the latest row
};

// Walks the mapped-table list of the message from its current position to
// its end, taking for each name its step (names without a step are
// skipped). Every step but CM_CPI and AB_ABSTRACT runs only once the current
// abstract exists (AbstractID > 0). Returns the CPIVolumeUpdate text of the
// CM_CPI step, or nothing when the list has no CM_CPI.
std::optional<QString> walkMappedTables(MessageContext& ctx, WalkKind kind);

// Whether an admission of this event creates an abstract for this care type.
bool admissionCreatesAbstract(const QString& event, const QString& careType);

} // namespace ovhl7
