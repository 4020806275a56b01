#include "host/Dispatch.h"

#include "common/MessageContext.h"
#include "common/Trap.h"

#include <initializer_list>

namespace ovhl7 {

namespace {

// One row of a programme's event table. A row whose handler is not yet part
// of the interface answers like an event the programme does not know.
struct Route
{
    const char* event;
    EventHandler handler;
};

QString route(const MessageContext& ctx, std::initializer_list<Route> table, MessageContext& m)
{
    for (const Route& r : table) {
        if (ctx.Event == QLatin1String(r.event))
            return r.handler ? r.handler(m) : unknownEventText();
    }
    return unknownEventText();
}

// Runs a dispatcher body under its own name; skips when the message already
// has a result.
template <typename F> void dispatcher(MessageContext& ctx, const char* name, F&& body)
{
    trapped(ctx, QString::fromLatin1(name), [&] {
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
        if (is(e, "A04") && !is(care, "B") && !is(care, "D"))
            return QStringLiteral("Error: A04 is reserved for Day Surgery or Emergency.");
        if (is(e, "A06") && !is(care, "A"))
            return QStringLiteral("Error: A06 expects an inpatient institution number.");
        if (is(e, "A07") && is(care, "A"))
            return QStringLiteral("Error: A07 expects an outpatient institution number.");
        return route(ctx,
                     {
                         {"A01", nullptr}, // AdmitPatient
                         {"A10", nullptr}, // AdmitPatient
                         {"A02", nullptr}, // TransferPatient
                         {"A03", nullptr}, // DischargePatient
                         {"A04", nullptr}, // AdmitPatient (day surgery, emergency)
                         {"A06", nullptr}, // ChangeToInpatient
                         {"A07", nullptr}, // ChangeToOutpatient
                         {"A08", nullptr}, // UpdatePatient
                         {"A11", nullptr}, // DeletePatient
                         {"A32", nullptr}, // DeletePatient
                         {"A12", nullptr}, // CancelTransfer
                         {"A13", nullptr}, // CancelDischargePatient
                         {"A23", nullptr}, // DeletePatientRecord
                         {"A28", nullptr}, // CPIChartAdd
                         {"A05", nullptr}, // CPIChartUpdate
                         {"A31", nullptr}, // CPIChartUpdate
                         {"A18", nullptr}, // ChartLinkPatient
                         {"A34", nullptr}, // ChartLinkPatient
                         {"A40", nullptr}, // ChartLinkPatient
                         {"A35", nullptr}, // MergeEncounterNumber
                         {"A36", nullptr}, // MergeEncAndChart
                         {"A37", nullptr}, // UnmergePatient
                         {"A39", nullptr}, // RegionalMerge
                         {"A45", nullptr}, // RelocateVisit
                     },
                     ctx);
    });
}

void DoInsertData_AB_Outpatient(MessageContext& ctx)
{
    // Reported under the same name as the abstract variant: they are one
    // dispatcher with two tables.
    dispatcher(ctx, "DoInsertData_AB", [&] {
        return route(ctx,
                     {
                         {"A01", nullptr}, // AdmitNonNACRSOutPatient
                         {"A04", nullptr}, // AdmitNonNACRSOutPatient
                         {"A07", nullptr}, // AdmitNonNACRSOutPatientA07
                         {"A03", nullptr}, // client-index visit
                         {"A08", nullptr}, // client-index visit
                         {"A13", nullptr}, // client-index visit
                         {"A11", nullptr}, // client-index visit without volume update
                         {"A23", nullptr}, // client-index visit without volume update
                     },
                     ctx);
    });
}

void DoInsertData_CC(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_CC", [&] {
        return route(ctx,
                     {
                         {"A01", nullptr}, // CC_AdmitPatient
                         {"A04", nullptr}, // CC_AdmitPatient
                         {"A03", nullptr}, // CC_DischargePatient
                         {"A08", nullptr}, // CC_UpdatePatient
                         {"A11", nullptr}, // CC_CancelAdmit
                         {"A13", nullptr}, // CC_CancelDischarge
                     },
                     ctx);
    });
}

void DoInsertData_RH(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_RH", [&]() -> QString {
        const QString& e = ctx.Event;
        if (is(e, "A02") || is(e, "A04") || is(e, "A12"))
            return QStringLiteral("Error: Not Applicable for Rehab.");
        return route(ctx,
                     {
                         {"A01", nullptr}, // RH_AdmitPatient
                         {"A03", nullptr}, // RH_DischargePatient
                         {"A08", nullptr}, // RH_UpdatePatient
                         {"A11", nullptr}, // RH_CancelAdmit
                         {"A13", nullptr}, // RH_CancelDischarge
                         {"A23", nullptr}, // RH_DeletePatientRecord
                     },
                     ctx);
    });
}

void DoInsertData_MH(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_MH", [&] {
        return route(ctx,
                     {
                         {"A01", nullptr}, // MH_AdmitPatient
                         {"A03", nullptr}, // MH_DischargePatient
                         {"A08", nullptr}, // MH_UpdatePatient
                         {"A11", nullptr}, // MH_CancelAdmit
                         {"A23", nullptr}, // MH_CancelAdmit
                         {"A13", nullptr}, // MH_CancelDischarge
                     },
                     ctx);
    });
}

void DoInsertData_CRS(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_CRS", [&] {
        return route(ctx,
                     {
                         {"A01", nullptr}, // CRS_AdmitPatient
                         {"A03", nullptr}, // CRS_DischargePatient
                         {"A08", nullptr}, // CRS_UpdatePatient
                         {"A11", nullptr}, // CRS_CancelAdmit
                         {"A13", nullptr}, // CRS_CancelDischarge
                     },
                     ctx);
    });
}

void DoInsertData_PL(MessageContext& ctx)
{
    dispatcher(ctx, "DoInsertData_PL", [&] {
        return route(ctx,
                     {
                         {"S12", nullptr}, // PL_CreatePullList
                         {"S13", nullptr}, // PL_ReschedulePullList
                         {"S14", nullptr}, // PL_UpdatePullList
                         {"S15", nullptr}, // PL_DeletePullList
                     },
                     ctx);
    });
}

void dispatchByCareType(MessageContext& ctx)
{
    if (!ctx.CriticalText.isEmpty())
        return;
    const QString& care = ctx.keys.CareType;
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
