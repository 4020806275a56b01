/*
 * Handles an update message. SqlPatientUpdate looks up the visit's abstract, and a found abstract
 * is updated along the mapped-table walk. Without an abstract, the special echo chooses between
 * the admit or discharge path, an update of the client index only, or a refusal.
 */
#include "acute/UpdatePatient.h"

#include "acute/AbstractProcedures.h"
#include "acute/AdmitPatient.h"
#include "acute/DischargePatient.h"
#include "acute/MappedTableWalk.h"
#include "acute/NestedEvent.h"
#include "common/GetResultText.h"
#include "common/MessageContext.h"
#include "common/Trap.h"
#include "programmes/ClientIndex.h"

namespace ovhl7 {

namespace {

const QString Crlf = QStringLiteral("\r\n");

QString updateFoundAbstract(MessageContext& ctx, qint32 abstractId)
{
    ctx.AbstractID = abstractId;
    ctx.History = GetSaveHistory(ctx, abstractId);
    QString warning;
    // A user-saved abstract is refused with result -1000 unless a special case is set or the event
    // is A08. Otherwise it is updated and the result starts with a warning.
    if (ctx.History > 0) {
        if (ctx.keys.SpecialCase.isEmpty() && ctx.Event != QLatin1String("A08"))
            return GetResultText(ctx, -1000);
        warning = QStringLiteral("Warning: Abstract saved by a user or the Completed flag has "
                                 "been set.  Updated CPI and Abstract updatable fields.");
    }
    const std::optional<QString> cpiText = walkMappedTables(ctx, WalkKind::Update);
    // The warning is reported with the client-index text only.
    if (!cpiText)
        return {};
    // Example: with a warning the result is the warning, a CRLF, then the client-index text;
    // without one it is the client-index text alone.
    return warning.isEmpty() ? *cpiText : warning + Crlf + *cpiText;
}

} // namespace

QString UpdatePatient(MessageContext& ctx)
{
    QString result;
    trapped(ctx, QStringLiteral("UpdatePatient"), [&] {
        qint32 abstractId = -1;
        QString storedDischargeDate;
        QString storedDischargeTime;
        SqlPatientUpdate(ctx, abstractId, storedDischargeDate, storedDischargeTime);
        // abstractId keeps its -1 unless SqlPatientUpdate sets a positive identifier.
        if (abstractId > 0) {
            result = updateFoundAbstract(ctx, abstractId);
            return;
        }
        // The echo is upper-cased, so "i" and "c" count as "I" and "C".
        const QString echo = ctx.SpecialEcho.toUpper();
        if (echo == QLatin1String("I")) {
            const MessageKeys& k = ctx.keys;
            // The message counts as a discharge only when both the discharge date and time are
            // present; a discharge date without a time still admits.
            const bool discharged = !k.DischargeDate.isEmpty() && !k.DischargeTime.isEmpty();
            result = discharged ? runAsEvent(ctx, QStringLiteral("A03"), QStringLiteral("A08"),
                                             DischargePatient)
                                : runAsEvent(ctx, QStringLiteral("A01"), QStringLiteral("A08"),
                                             AdmitPatient);
        } else if (echo == QLatin1String("C")) {
            // The patient id is stored in the context before EditCPI and CPIVolumeUpdate run.
            ctx.PatientID = GetPatientID(ctx);
            EditCPI(ctx);
            result = GetResultText(ctx, -19) + Crlf + CPIVolumeUpdate(ctx);
        } else {
            result = GetResultText(ctx, -1);
        }
    });
    return result;
}

} // namespace ovhl7
