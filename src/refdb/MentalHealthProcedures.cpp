// Mental health: HL7_MH_A01, HL7_MH_A03 (which also takes the admit and
// discharge times), HL7_MH_A08, HL7_MH_A11 (A11 and A23) and HL7_MH_A13 on
// the stays of MH_Admission.

#include "db/Procedure.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"
#include "refdb/ProgrammeStays.h"

namespace ovhl7 {

namespace {

constexpr auto In = ParamDirection::Input;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// Binds the parameters in list order, so a field's index is its place in the list: AbID 0, Chart 1
// to Enc 5, ADate 6, then with times ATime 7, DDate 8, DTime 9 and Msg 10, and without them DDate
// 7 and Msg 8.
void mentalHealth(ProcedureCall& call, const QString& name, bool times)
{
    const ProcParam abId{"AbID", Integer, ParamDirection::InputOutput, 10};
    const ProcParam head[] = {{"Chart", VarChar, In, 10},
                              {"InstCode", Integer, In, 10},
                              {"InstString", VarChar, In, 20},
                              {"Event", VarChar, In, 4},
                              {"Enc", VarChar, In, 20}};
    const ProcParam msg{"Msg", VarChar, ParamDirection::Output, 200};
    const ProcParam aDate{"ADate", VarChar, In, 10}, aTime{"ATime", VarChar, In, 10};
    const ProcParam dDate{"DDate", VarChar, In, 10}, dTime{"DTime", VarChar, In, 10};
    ProcArgs a =
        times ? ProcArgs(call, name,
                         {abId, head[0], head[1], head[2], head[3], head[4], aDate, aTime, dDate,
                          dTime, msg})
              : ProcArgs(call, name,
                         {abId, head[0], head[1], head[2], head[3], head[4], aDate, dDate, msg});
    StayEvent e;
    e.programme = StayEvent::Programme::MentalHealth;
    e.chart = a.text(1).trimmed();
    // An InstCode with no integer value becomes -1.
    e.institution = a.integer(2).value_or(-1);
    e.institutionText = a.text(3).trimmed();
    // The event is trimmed and upper-cased, so " a08" reaches applyStayEvent as "A08".
    e.event = a.text(4).trimmed().toUpper();
    e.encounter = a.text(5).trimmed();
    e.admitDate = a.text(6).trimmed();
    if (times) {
        e.admitTime = a.text(7).trimmed();
        e.dischargeDate = a.text(8).trimmed();
        e.dischargeTime = a.text(9).trimmed();
    } else {
        e.dischargeDate = a.text(7).trimmed();
    }
    // applyStayEvent does the work; its record id goes back through the in/out AbID and its
    // message through Msg, whose index depends on times.
    const StayOutcome out = applyStayEvent(call.connection, e);
    a.setInteger(0, out.recordId);
    a.setText(times ? 10 : 8, out.msg);
}

} // namespace

void addMentalHealthProcedures(ProcedureRegistry& registry)
{
    for (const char* name :
         {"HL7_MH_A01", "HL7_MH_A03", "HL7_MH_A08", "HL7_MH_A11", "HL7_MH_A13"}) {
        const QString n = QLatin1String(name);
        const bool times = n == QLatin1String("HL7_MH_A03");
        // The lambda captures the name and the flag by value, so each of the five procedures keeps
        // its own after the loop ends.
        registry.add(n, [n, times](ProcedureCall& c) { mentalHealth(c, n, times); });
    }
}

} // namespace ovhl7
