/*
 * Routes a parsed message to its handler, first by care type and then by event code.
 * dispatchByCareType picks one DoInsertData_ function from ctx.keys.CareType. Each of these runs
 * its body through dispatcher, which passes trapped the reported name, skips messages that already
 * have a ResultText, and otherwise stores the returned text there. route scans a table of event
 * codes in order and calls the first matching handler. An event with no row, or a row with no
 * handler, yields unknownEventText(). Some dispatchers reject care-type and event combinations
 * before routing.
 */
#include "host/Dispatch.h"

#include "acute/AdmitPatient.h"
#include "acute/CancelAndDelete.h"
#include "acute/CareTypeChanges.h"
#include "acute/DischargePatient.h"
#include "acute/OutpatientVisits.h"
#include "acute/PatientService.h"
#include "acute/UpdatePatient.h"
#include "common/MessageContext.h"
#include "common/Trap.h"
#include "programmes/ClientIndex.h"
#include "programmes/ContinuingCare.h"
#include "programmes/Crs.h"
#include "programmes/MentalHealth.h"
#include "programmes/Merges.h"
#include "programmes/PullLists.h"
#include "programmes/Rehabilitation.h"

#include <initializer_list>

namespace ovhl7 {

namespace {

// One row of a programme's event table. A row whose handler is not yet part
// of the interface answers like an event the programme does not know.
struct Route
{
    const char* event;
    // May be null for a row whose handler is not wired in; route then answers with
    // unknownEventText().
    EventHandler handler;
};

// The event is read from ctx and the handler is called with m; every caller here passes the same
// context as both.
QString route(const MessageContext& ctx, std::initializer_list<Route> table, MessageContext& m)
{
    for (const Route& r : table) {
        // The first match wins, so a duplicate code further down a table is never reached. The
        // comparison is exact and case-sensitive: "a01" matches no row.
        if (ctx.Event == QLatin1String(r.event))
            return r.handler ? r.handler(m) : unknownEventText();
    }
    return unknownEventText();
}

// Runs a dispatcher body under its own name; skips when the message already
// has a result.
template <typename F> void dispatcher(MessageContext& ctx, const char* name, F&& body)
{
    // The body is wrapped in trapped under the dispatcher's name, so its reporting refers to that
    // name.
    trapped(ctx, QString::fromLatin1(name), [&] {
        // A result set earlier is kept; dispatch never overwrites it.
        if (!ctx.ResultText.isEmpty())
            return;
        ctx.ResultText = body();
    });
}

bool is(const QString& value, const char* text)
{
    return value == QLatin1String(text);
}

} // namespace

QString unknownEventText()
{
    return QStringLiteral("Error: Unknown event.");
}

void DoInsertData_AB(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_AB", [&]() -> QString {
        const QString& e = ctx.Event;
        const QString& care = ctx.keys.CareType;
        // Care-type rules are checked before routing. A04 with care "A" gets this error, while A04
        // with care "B" or "D" reaches AdmitPatient. A06 is accepted only with care "A", and A07
        // only without it.
        if (is(e, "A04") && !is(care, "B") && !is(care, "D"))
            return QStringLiteral("Error: A04 is reserved for Day Surgery or Emergency.");
        if (is(e, "A06") && !is(care, "A"))
            return QStringLiteral("Error: A06 expects an inpatient institution number.");
        if (is(e, "A07") && is(care, "A"))
            return QStringLiteral("Error: A07 expects an outpatient institution number.");
        return route(ctx,
                     {
                         {"A01", AdmitPatient},
                         {"A10", AdmitPatient},
                         {"A02", TransferPatient},
                         {"A03", DischargePatient},
                         {"A04", AdmitPatient}, // day surgery, emergency
                         {"A06", ChangeToInpatient},
                         {"A07", ChangeToOutpatient},
                         {"A08", UpdatePatient},
                         {"A11", DeletePatient},
                         {"A32", DeletePatient},
                         {"A12", CancelTransfer},
                         {"A13", CancelDischargePatient},
                         {"A23", DeletePatientRecord},
                         {"A28", CPIChartAdd},
                         {"A05", CPIChartUpdate},
                         {"A31", CPIChartUpdate},
                         {"A18", ChartLinkPatient},
                         {"A34", ChartLinkPatient},
                         {"A40", ChartLinkPatient},
                         {"A35", MergeEncounterNumber},
                         {"A36", MergeEncAndChart},
                         {"A37", UnmergePatient},
                         {"A39", RegionalMerge},
                         {"A45", RelocateVisit},
                     },
                     ctx);
    });
}

void DoInsertData_AB_Outpatient(MessageContext& ctx)
{
    // Reported under the same name as the abstract variant: they are one
    // dispatcher with two tables.
    dispatcher(ctx, "DoInsertData_AB", [&] {
        // This table has no A02, A08 cancellations or merge codes, so those events on an
        // outpatient care type answer as unknown.
        return route(ctx,
                     {
                         {"A01", AdmitNonNACRSOutPatient},
                         {"A04", AdmitNonNACRSOutPatient},
                         {"A07", AdmitNonNACRSOutPatientA07},
                         {"A03", OutpatientVisit},
                         {"A08", OutpatientVisit},
                         {"A13", OutpatientVisit},
                         {"A11", OutpatientVisitWithoutVolume},
                         {"A23", OutpatientVisitWithoutVolume},
                     },
                     ctx);
    });
}

void DoInsertData_CC(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_CC", [&] {
        return route(ctx,
                     {
                         {"A01", CC_AdmitPatient},
                         {"A04", CC_AdmitPatient},
                         {"A03", CC_DischargePatient},
                         {"A08", CC_UpdatePatient},
                         {"A11", CC_CancelAdmit},
                         {"A13", CC_CancelDischarge},
                     },
                     ctx);
    });
}

void DoInsertData_RH(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_RH", [&]() -> QString {
        const QString& e = ctx.Event;
        // A02, A04 and A12 get a rehab-specific error text; any other code missing from the table
        // gets the unknown-event text.
        if (is(e, "A02") || is(e, "A04") || is(e, "A12"))
            return QStringLiteral("Error: Not Applicable for Rehab.");
        return route(ctx,
                     {
                         {"A01", RH_AdmitPatient},
                         {"A03", RH_DischargePatient},
                         {"A08", RH_UpdatePatient},
                         {"A11", RH_CancelAdmit},
                         {"A13", RH_CancelDischarge},
                         {"A23", RH_DeletePatientRecord},
                     },
                     ctx);
    });
}

void DoInsertData_MH(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_MH", [&] {
        return route(ctx,
                     {
                         {"A01", MH_AdmitPatient},
                         {"A03", MH_DischargePatient},
                         {"A08", MH_UpdatePatient},
                         {"A11", MH_CancelAdmit},
                         {"A23", MH_CancelAdmit},
                         {"A13", MH_CancelDischarge},
                     },
                     ctx);
    });
}

void DoInsertData_CRS(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_CRS", [&] {
        return route(ctx,
                     {
                         {"A01", CRS_AdmitPatient},
                         {"A03", CRS_DischargePatient},
                         {"A08", CRS_UpdatePatient},
                         {"A11", CRS_CancelAdmit},
                         {"A13", CRS_CancelDischarge},
                     },
                     ctx);
    });
}

void DoInsertData_PL(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_PL", [&] {
        return route(ctx,
                     {
                         {"S12", PL_CreatePullList},
                         {"S13", PL_ReschedulePullList},
                         {"S14", PL_UpdatePullList},
                         {"S15", PL_DeletePullList},
                     },
                     ctx);
    });
}

void dispatchByCareType(MessageContext& ctx)
{
    // A message that already carries a critical error is not dispatched at all, and its ResultText
    // stays as it was.
    if (!ctx.CriticalText.isEmpty())
        return;
    const QString& care = ctx.keys.CareType;
    // Only P, R, M, L, N and K pick a programme. Any other care type, including an empty one, goes
    // to the acute table. For example, "N" uses the outpatient table and "A" the acute one.
    if (is(care, "P"))
        DoInsertData_PL(ctx);
    else if (is(care, "R"))
        DoInsertData_RH(ctx);
    else if (is(care, "M"))
        DoInsertData_MH(ctx);
    else if (is(care, "L"))
        DoInsertData_CRS(ctx);
    else if (is(care, "N"))
        DoInsertData_AB_Outpatient(ctx);
    else if (is(care, "K"))
        DoInsertData_CC(ctx);
    else
        DoInsertData_AB(ctx);
}

} // namespace ovhl7
