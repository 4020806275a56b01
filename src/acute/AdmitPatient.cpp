/*
 * Admits a visit. When SqlPatientAdmit already counts an abstract, it answers with result code -3.
 * Otherwise it resets the abstract identifier and history and walks the mapped tables for an
 * admission.
 */
#include "acute/AdmitPatient.h"

#include "acute/AbstractProcedures.h"
#include "acute/MappedTableWalk.h"
#include "common/GetResultText.h"
#include "common/MessageContext.h"
#include "common/Trap.h"

namespace ovhl7 {

QString AdmitPatient(MessageContext& ctx)
{
    QString result;
    trapped(ctx, QStringLiteral("AdmitPatient"), [&] {
        if (SqlPatientAdmit(ctx) > 0) {
            result = GetResultText(ctx, -3);
            return;
        }
        // -1 makes the walk's EditAbstract create a new abstract.
        ctx.AbstractID = -1;
        ctx.History = 0;
        result = walkMappedTables(ctx, WalkKind::Admission).value_or(QString());
    });
    return result;
}

} // namespace ovhl7
