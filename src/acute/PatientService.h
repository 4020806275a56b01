#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// The nursing areas an abstract passed through: numbered rows of
// AB_PatientService, the latest one with the highest ServiceOccurrence.

// A02 of an acute inpatient: a new service row, filled from the message,
// when the nursing area changes; the change is recorded in the save history.
QString TransferPatient(MessageContext& ctx);
// A12 of an acute inpatient: the latest service row goes.
QString CancelTransfer(MessageContext& ctx);
// The service step of a discharge: a new row when the area changed, then
// the message's service columns into the current row. Its text is empty.
QString PatientService_A03(MessageContext& ctx);
// The service step of an admission and an update: the latest row (the first
// one, created when missing) takes the message's service columns. The two
// numbers are not used.
void Edit_PatientService(MessageContext& ctx, int, int);

} // namespace ovhl7
