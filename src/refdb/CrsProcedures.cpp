// CRS: HL7_CRS_A01, HL7_CRS_A03, HL7_CRS_A08, HL7_CRS_A11 and HL7_CRS_A13 on
// the stays of CRS_Admission; every one gives back the stay's record.

#include "db/Procedure.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"
#include "refdb/ProgrammeStays.h"

namespace ovhl7 {

namespace {

constexpr auto In = ParamDirection::Input;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// Like the continuing-care handler but with no hospital or patient identifier; the encounter
// number is passed instead.
void crs(ProcedureCall& call, const QString& name)
{
    ProcArgs a(call, name,
               {{"AbID", Integer, ParamDirection::InputOutput, 10},
                {"Chart", VarChar, In, 10},
                {"InstCode", Integer, In, 10},
                {"InstString", VarChar, In, 20},
                {"Event", VarChar, In, 4},
                {"Enc", VarChar, In, 20},
                {"ADate", VarChar, In, 10},
                {"DDate", VarChar, In, 10},
                {"Msg", VarChar, ParamDirection::Output, 200}});
    StayEvent e;
    e.programme = StayEvent::Programme::Crs;
    e.chart = a.text(1).trimmed();
    e.institution = a.integer(2).value_or(-1);
    e.institutionText = a.text(3).trimmed();
    // Trimmed and upper-cased before applyStayEvent sees it, so a03 and A03 act alike.
    e.event = a.text(4).trimmed().toUpper();
    e.encounter = a.text(5).trimmed();
    e.admitDate = a.text(6).trimmed();
    e.dischargeDate = a.text(7).trimmed();
    const StayOutcome out = applyStayEvent(call.connection, e);
    // AbID carries the stay's record back and Msg any message.
    a.setInteger(0, out.recordId);
    a.setText(8, out.msg);
}

} // namespace

void addCrsProcedures(ProcedureRegistry& registry)
{
    for (const char* name :
         {"HL7_CRS_A01", "HL7_CRS_A03", "HL7_CRS_A08", "HL7_CRS_A11", "HL7_CRS_A13"}) {
        const QString n = QLatin1String(name);
        // The captured name goes to ProcArgs on each call, so all five procedures share crs.
        registry.add(n, [n](ProcedureCall& c) { crs(c, n); });
    }
}

} // namespace ovhl7
