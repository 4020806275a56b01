#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// Continuing care (care type K). The admission, discharge and update
// refresh the client index first when CM_CPI is mapped; the result is
// always the Msg of the event's stored procedure.
QString CC_AdmitPatient(MessageContext& ctx);     // A01, A04: HL7_CC_A04
QString CC_DischargePatient(MessageContext& ctx); // A03: HL7_CC_A03
QString CC_UpdatePatient(MessageContext& ctx);    // A08: HL7_CC_A08
QString CC_CancelAdmit(MessageContext& ctx);      // A11: HL7_CC_A11
QString CC_CancelDischarge(MessageContext& ctx);  // A13: HL7_CC_A13

// The stored-procedure callers, one shape: their Msg; AbID into AbstractID.
QString CC_A04(MessageContext& ctx);
QString CC_A03(MessageContext& ctx);
QString CC_A08(MessageContext& ctx);
QString CC_A11(MessageContext& ctx);
QString CC_A13(MessageContext& ctx);

} // namespace ovhl7
