/*
 * Handles outpatient visits without a NACRS abstract. Each one records the client index and the
 * AB_Main visit, optionally recording volume as well. The A07 variant first takes back an
 * inpatient stay in another institution, then registers the visit as A04 or discharges it as A03.
 */
#include "acute/OutpatientVisits.h"

#include "acute/AbstractProcedures.h"
#include "acute/LatestAbstract.h"
#include "acute/NestedEvent.h"
#include "common/GetResultText.h"
#include "common/MessageContext.h"
#include "common/Trap.h"
#include "programmes/ClientIndex.h"

namespace ovhl7 {

namespace {

// Order matters: the patient identifier comes before EditCPI, and the volume text is taken before
// AB_Main is edited; that text is the result.
QString clientIndexVisit(MessageContext& ctx)
{
    ctx.PatientID = GetPatientID(ctx);
    EditCPI(ctx);
    const QString result = CPIVolumeUpdate(ctx);
    EditAB_Main(ctx);
    return result;
}

// The inpatient stay the visit replaces; an error text when it may not be
// taken back.
QString takeOverInpatientStay(MessageContext& ctx)
{
    // Sets ctx.AbstractID to the latest abstract, or -1, before any check.
    const LatestAbstract latest = latestAbstract(ctx);
    ctx.AbstractID = latest.found ? latest.abstractId : -1;
    if (!latest.found)
        return {};
    // A user-saved abstract gives result text -1000.
    if (GetSaveHistory(ctx, latest.abstractId) > 0)
        return GetResultText(ctx, -1000);
    const QString institution = GetInstitutionNumber(ctx);
    // An abstract in the message's own institution is refused with the -100 text followed by the
    // institution.
    if (institution == ctx.keys.Institution)
        return GetResultText(ctx, -100) +
               QStringLiteral(" is already admitted in this institution(") + ctx.keys.Institution +
               QStringLiteral(").");
    // Care type code 1 is inpatient; any other code is refused.
    if (latest.careTypeCode != 1)
        return QStringLiteral("Error: Patient was not admitted in DAD.");
    // The stay is cleared only after every check has passed.
    ClearPatientInformation(ctx, latest.abstractId);
    return {};
}

} // namespace

QString AdmitNonNACRSOutPatient(MessageContext& ctx)
{
    // Reported under its own name, and gives an empty text when it fails.
    return trapped(ctx, QStringLiteral("AdmitNonNACRSOutPatient"), QString(),
                   [&] { return clientIndexVisit(ctx); });
}

QString OutpatientVisit(MessageContext& ctx)
{
    // Runs without a trap, so a failure is left to the caller.
    return clientIndexVisit(ctx);
}

QString OutpatientVisitWithoutVolume(MessageContext& ctx)
{
    // Same order as clientIndexVisit, but without CPIVolumeUpdate, so the result is always empty.
    ctx.PatientID = GetPatientID(ctx);
    EditCPI(ctx);
    EditAB_Main(ctx);
    return {};
}

QString AdmitNonNACRSOutPatientA07(MessageContext& ctx)
{
    QString result;
    trapped(ctx, QStringLiteral("AdmitNonNACRSOutPatientA07"), [&] {
        // A non-empty text here is an error and ends the handler.
        result = takeOverInpatientStay(ctx);
        if (!result.isEmpty())
            return;
        const MessageKeys& k = ctx.keys;
        const QString own = QStringLiteral("A07");
        // A missing date or time registers the visit as A04; a complete discharge runs
        // OutpatientVisit as A03.
        result = k.DischargeDate.isEmpty() || k.DischargeTime.isEmpty()
                     ? runAsEvent(ctx, QStringLiteral("A04"), own, AdmitNonNACRSOutPatient)
                     : runAsEvent(ctx, QStringLiteral("A03"), own, OutpatientVisit);
    });
    return result;
}

} // namespace ovhl7
