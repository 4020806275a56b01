#pragma once

#include <QString>

namespace ovhl7 {

struct MessageContext;

// CRS (care type L), shaped as mental health; every caller, the
// cancellations included, reads AbID back into AbstractID.
QString CRS_AdmitPatient(MessageContext& ctx);     // A01: HL7_CRS_A01
QString CRS_DischargePatient(MessageContext& ctx); // A03: HL7_CRS_A03
QString CRS_UpdatePatient(MessageContext& ctx);    // A08: HL7_CRS_A08
QString CRS_CancelAdmit(MessageContext& ctx);      // A11: HL7_CRS_A11
QString CRS_CancelDischarge(MessageContext& ctx);  // A13: HL7_CRS_A13

QString CRS_A01(MessageContext& ctx);
QString CRS_A03(MessageContext& ctx);
QString CRS_A08(MessageContext& ctx);
QString CRS_A11(MessageContext& ctx);
QString CRS_A13(MessageContext& ctx);

} // namespace ovhl7
