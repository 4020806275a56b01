/*
 * Checks whether a discharge may proceed, then walks the mapped tables with WalkKind::Discharge.
 * The checks are: a date and time are present, the visit is not already discharged, and the
 * abstract is not an outpatient one saved by a user.
 */
#include "acute/DischargePatient.h"

#include "acute/AbstractProcedures.h"
#include "acute/MappedTableWalk.h"
#include "common/GetResultText.h"
#include "common/MessageContext.h"
#include "common/Trap.h"

namespace ovhl7 {

QString DischargePatient(MessageContext& ctx)
{
    QString result;
    trapped(ctx, QStringLiteral("DischargePatient"), [&] {
        const MessageKeys& k = ctx.keys;
        // Emergency visits may end without a discharge date and time.
        if (ctx.Event == QLatin1String("A03") && k.CareType != QLatin1String("B") &&
            (k.DischargeDate.isEmpty() || k.DischargeTime.isEmpty())) {
            result = QStringLiteral("Error: Missing Discharge Date/Time.");
            return;
        }
        QString storedDischargeTime;
        // Fills storedDischargeTime from the database; a non-empty time on an existing abstract
        // means it is already discharged, so result text -2 is returned.
        SqlPatientDischarge(ctx, ctx.AbstractID, storedDischargeTime);
        if (!storedDischargeTime.isEmpty() && ctx.AbstractID > 0) {
            result = GetResultText(ctx, -2);
            return;
        }
        // With no abstract yet (AbstractID below 1) the history is 0, so every mapped field is
        // writable.
        ctx.History = ctx.AbstractID >= 1 ? GetSaveHistory(ctx, ctx.AbstractID) : 0;
        // A saved inpatient abstract still takes the updatable fields.
        if (ctx.History > 0 && k.CareType != QLatin1String("A")) {
            // An outpatient abstract saved by a user gets result text -1000.
            result = GetResultText(ctx, -1000);
            return;
        }
        // Empty when the mapped-table list had no CM_CPI step.
        result = walkMappedTables(ctx, WalkKind::Discharge).value_or(QString());
    });
    return result;
}

} // namespace ovhl7
