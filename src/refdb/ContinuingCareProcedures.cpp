// Continuing care: HL7_CC_A04 (admission, A01 and A04), HL7_CC_A03,
// HL7_CC_A08, HL7_CC_A11 and HL7_CC_A13 on the stays of CC_Admission.

#include "db/Procedure.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"
#include "refdb/ProgrammeStays.h"

namespace ovhl7 {

namespace {

constexpr auto In = ParamDirection::Input;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// One handler serves all five events; name only labels the parameters, and the change to the stay
// is left to applyStayEvent, which gets the event text with the other fields.
void continuingCare(ProcedureCall& call, const QString& name)
{
    ProcArgs a(call, name,
               {{"AbID", Integer, ParamDirection::InputOutput, 10},
                {"HospitalID", Integer, In, 4},
                {"Chart", VarChar, In, 10},
                {"PatientID", VarChar, In, 10},
                {"InstCode", Integer, In, 10},
                {"InstString", VarChar, In, 20},
                {"Event", VarChar, In, 4},
                {"SaveHistory", Integer, In, 10},
                {"ADate", VarChar, In, 10},
                {"DDate", VarChar, In, 10},
                {"Msg", VarChar, ParamDirection::Output, 200}});
    StayEvent e;
    e.programme = StayEvent::Programme::ContinuingCare;
    e.hospital = a.integer(1).value_or(0);
    e.chart = a.text(2).trimmed();
    // A missing PatientID becomes -1, just as a missing hospital becomes 0 above.
    e.patientId = a.integer(3).value_or(-1);
    e.institution = a.integer(4).value_or(-1);
    e.institutionText = a.text(5).trimmed();
    // Trimmed and upper-cased, so a04 and A04 reach applyStayEvent alike.
    e.event = a.text(6).trimmed().toUpper();
    e.admitDate = a.text(8).trimmed();
    e.dischargeDate = a.text(9).trimmed();
    const StayOutcome out = applyStayEvent(call.connection, e);
    // The stay's record identifier goes back through AbID and any message through Msg.
    a.setInteger(0, out.recordId);
    a.setText(10, out.msg);
}

} // namespace

void addContinuingCareProcedures(ProcedureRegistry& registry)
{
    for (const char* name :
         {"HL7_CC_A04", "HL7_CC_A03", "HL7_CC_A08", "HL7_CC_A11", "HL7_CC_A13"}) {
        const QString n = QLatin1String(name);
        // Each lambda holds its own copy of the name, so the parameters are labelled with the
        // procedure actually called.
        registry.add(n, [n](ProcedureCall& c) { continuingCare(c, n); });
    }
}

} // namespace ovhl7
