// Taking back the discharge of an abstract (HL7_CancelDischarge): the
// visit is open again, on the abstract and on its visit record.

#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

void cancelDischarge(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_CancelDischarge"),
               {{"AbID", ParamType::Integer, ParamDirection::Input, 4}});
    const qint32 id = a.integer(0).value_or(-1);
    sqlExecute(call.connection,
               QStringLiteral("update AB_abstract set DischargeDate = null, DischargeTime = null, "
                              "DischargeDisposition = null, LastHL7Event = 'A13', "
                              "LastHL7Update = CURRENT_TIMESTAMP where AbstractID = ?"),
               {id});
    sqlExecute(call.connection,
               QStringLiteral("update ab_main set DischargeDate = null, DischargeTime = null, "
                              "HL7Event = 'A13' where AbstractID = ?"),
               {id});
}

} // namespace

void addAbstractDischargeProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("HL7_CancelDischarge"), cancelDischarge);
}

} // namespace ovhl7
