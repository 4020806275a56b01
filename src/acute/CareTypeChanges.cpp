/*
 * Handles a care-type change in two steps: first it settles or takes back the patient's earlier
 * abstract, then it runs the ordinary admission or discharge handler under a nested event code.
 * Both entry points start by setting ctx.AbstractID to the abstract they found, or -1 when there
 * is none, so the nested handler sees that abstract. On the inpatient side, the outpatient visit
 * is settled according to its stored care-type code and the special echo. runAsEvent then runs the
 * nested handler and restores the arrival code (A06 or A07) afterwards.
 */
#include "acute/CareTypeChanges.h"

#include "acute/AbstractProcedures.h"
#include "acute/AdmitPatient.h"
#include "acute/DischargePatient.h"
#include "acute/LatestAbstract.h"
#include "acute/NestedEvent.h"
#include "common/MessageContext.h"
#include "common/Trap.h"

namespace ovhl7 {

namespace {

// Stored care-type codes of the abstract.
constexpr int Inpatient = 1;
constexpr int DaySurgery = 2;
constexpr int Emergency = 5;

// Exact, case-sensitive match of the special echo against each code; an empty list gives false.
bool echoIs(const MessageContext& ctx, std::initializer_list<const char*> codes)
{
    for (const char* c : codes)
        if (ctx.SpecialEcho == QLatin1String(c))
            return true;
    return false;
}

// What the outpatient visit becomes now that the patient is admitted.
void settleOutpatientVisit(MessageContext& ctx, const LatestAbstract& visit)
{
    // Day surgery: echo N or D clears the visit when it began on the message's admit date, and
    // echo K closes it on its admit date while it is still open. N/D and K cannot both hold, so at
    // most one action runs.
    if (visit.careTypeCode == DaySurgery) {
        if (echoIs(ctx, {"N", "D"}) && visit.admitDate == ctx.keys.AdmitDate)
            ClearPatientInformation(ctx, visit.abstractId);
        if (echoIs(ctx, {"K"}) && visit.dischargeDate.isEmpty())
            dischargeOnAdmitDate(ctx, visit.abstractId);
    } else if (visit.careTypeCode == Emergency) {
        // Emergency: N, B or K closes an open visit. Because of the else, echo N on an already
        // discharged visit does nothing, and only Z edits the ER abstract.
        if (echoIs(ctx, {"N", "B", "K"}) && visit.dischargeDate.isEmpty())
            dischargeOnAdmitDate(ctx, visit.abstractId);
        else if (echoIs(ctx, {"Z"}))
            A06_EditERAbstract(ctx, visit.abstractId);
    }
}

} // namespace

QString ChangeToInpatient(MessageContext& ctx)
{
    QString result;
    trapped(ctx, QStringLiteral("ChangeToInpatient"), [&] {
        const LatestAbstract visit = latestVisitAbstract(ctx);
        // Set before the checks, so the abstract identifier is recorded even when the change is
        // refused below.
        ctx.AbstractID = visit.found ? visit.abstractId : -1;
        if (visit.found) {
            if (visit.careTypeCode == Inpatient) {
                result = QStringLiteral("Error: A06 can't change inpatient to inpatient.");
                return;
            }
            // A save history above zero means a user has saved the abstract.
            if (GetSaveHistory(ctx, visit.abstractId) > 0) {
                result = QStringLiteral("Error: The outpatient abstract has been saved by user.");
                return;
            }
            // A visit without an abstract skips settling and goes straight to admission or
            // discharge.
            settleOutpatientVisit(ctx, visit);
        }
        const QString own = QStringLiteral("A06");
        // Example: an empty message DischargeDate runs AdmitPatient with ctx.Event "A01", then
        // puts "A06" back.
        result = ctx.keys.DischargeDate.isEmpty()
                     ? runAsEvent(ctx, QStringLiteral("A01"), own, AdmitPatient)
                     : runAsEvent(ctx, QStringLiteral("A03"), own, DischargePatient);
    });
    return result;
}

QString ChangeToOutpatient(MessageContext& ctx)
{
    QString result;
    trapped(ctx, QStringLiteral("ChangeToOutpatient"), [&] {
        const LatestAbstract latest = latestAbstract(ctx);
        ctx.AbstractID = latest.found ? latest.abstractId : -1;
        // Only an inpatient latest abstract is taken back; an outpatient one is left as it is.
        if (latest.found && latest.careTypeCode == Inpatient) {
            if (GetSaveHistory(ctx, latest.abstractId) > 0) {
                result = QStringLiteral("Error: The inpatient abstract has been saved by user.");
                return;
            }
            ClearPatientInformation(ctx, latest.abstractId);
        }
        const MessageKeys& k = ctx.keys;
        const QString own = QStringLiteral("A07");
        // A missing date or a missing time means registration (A04), so discharge needs both.
        // ChangeToInpatient tests only the date.
        result = k.DischargeDate.isEmpty() || k.DischargeTime.isEmpty()
                     ? runAsEvent(ctx, QStringLiteral("A04"), own, AdmitPatient)
                     : runAsEvent(ctx, QStringLiteral("A03"), own, DischargePatient);
    });
    return result;
}

} // namespace ovhl7
