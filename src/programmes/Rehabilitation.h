#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// Rehabilitation (care type R). The interface decides from the database's
// lookups whether the event fits the stored stay and refuses it with the
// coded texts (-11 to -18); the record is written by HL7_RH_ClientInfo or
// HL7_RH_A08 when RH_CLIENTINFO is mapped, and the client index refreshed
// when CM_CPI is, in the order of the mapped-table list.
QString RH_AdmitPatient(MessageContext& ctx);        // A01
QString RH_DischargePatient(MessageContext& ctx);    // A03
QString RH_UpdatePatient(MessageContext& ctx);       // A08
QString RH_CancelAdmit(MessageContext& ctx);         // A11
QString RH_CancelDischarge(MessageContext& ctx);     // A13
QString RH_DeletePatientRecord(MessageContext& ctx); // A23

// The stored-procedure callers. A failed lookup returns 0 and leaves its
// outputs unchanged.
qint32 RH_SqlPatientAdmit(MessageContext& ctx);
qint32 RH_SqlPatientDischarge(MessageContext& ctx, qint32& missingAdmit);
qint32 RH_SqlPatientUpdate(MessageContext& ctx);   // sets AbstractID; the history
qint32 RH_SqlCancelDischarge(MessageContext& ctx); // sets AbstractID; the history
qint32 RH_SqlCancelAdmit(MessageContext& ctx);     // sets AbstractID; the history
void RH_Edit_ClientInfo(MessageContext& ctx, qint32& abstractId, qint32 history);
void RH_UpdateMultiAbstract(MessageContext& ctx, qint32 abstractId, qint32 history);
void RH_A13(MessageContext& ctx);
void RH_A11(MessageContext& ctx);

} // namespace ovhl7
