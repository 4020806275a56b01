#pragma once

#include <QString>
#include <QtGlobal>

namespace ovhl7 {

struct MessageContext;

// Thin callers of the abstract's own stored procedures: lookups and
// housekeeping on one abstract, and the admission, discharge and update keys.
// Each traps its failures under its own name; outputs not yet read keep
// their values. The guarded ones (UpdateHistory, EditAbstract, EditAB_Main)
// do nothing once the message has failed (guardBlocks).

void ClearPatientInformation(MessageContext& ctx, qint32 abstractId); // HL7_ClearPatient
qint32 GetSaveHistory(MessageContext& ctx, qint32 abstractId);        // HL7_GetAbHistory
void A06_EditERAbstract(MessageContext& ctx, qint32 abstractId);      // HL7_A06_EditERAbstract
// Records a save of the current abstract by the interface (I_AB_History,
// always with the mark 88888, never the save-history count).
void UpdateHistory(MessageContext& ctx);

// How many abstracts the chart already has at the admit date and time.
qint32 SqlPatientAdmit(MessageContext& ctx);
// The visit's abstract (-1 when none) and the discharge time stored on it.
void SqlPatientDischarge(MessageContext& ctx, qint32& abstractId, QString& dischargeTime);
void SqlPatientUpdate(MessageContext& ctx, qint32& abstractId, QString& dischargeDate,
                      QString& dischargeTime);
// Creates the abstract (abstractId -1) or updates it from the message;
// abstractId becomes the identifier of that abstract.
void EditAbstract(MessageContext& ctx, qint32& abstractId, qint32 history);
void EditAB_Main(MessageContext& ctx);

} // namespace ovhl7
