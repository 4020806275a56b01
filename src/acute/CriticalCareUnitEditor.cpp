/*
 * Writes the special-care-unit mapping view into the abstract's AB_SpecialCareUnit row with the
 * highest occurrence, creating occurrence 1 when the abstract has none. The editor only runs for
 * care type A and when the guard lets it through, and echo U hands the work to EditAB_SCU instead.
 */
#include "acute/CriticalCareUnitEditor.h"

#include "acute/FieldWrite.h"
#include "acute/MappingViews.h"
#include "acute/WholeTableEditors.h"
#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Connection.h"
#include "db/SqlDialect.h"

namespace ovhl7 {

void Edit_SpecialCareUnit(MessageContext& ctx)
{
    if (guardBlocks(ctx) || ctx.keys.CareType != QLatin1String("A"))
        return;
    // With echo U the mapping view is never read here.
    if (ctx.SpecialEcho == QLatin1String("U")) {
        EditAB_SCU(ctx);
        return;
    }
    Recordset view;
    Recordset row;
    trapped(ctx, QStringLiteral("Edit_SpecialCareUnit"), [&] {
        view = GetViewAB(ctx, MappingView::SpecialCareUnit);
        if (view.eof())
            return;
        const QString table = QStringLiteral("AB_SpecialCareUnit");
        // selectFirst with descending SCUOccurrence opens only the highest-numbered row, so every
        // mapped value goes into that single row.
        row = openAbstractRows(
            ctx,
            selectFirst(sharedConnection(ctx).backend(),
                        QStringLiteral("* from AB_SpecialCareUnit where AbstractID = ? "
                                       "order by SCUOccurrence desc")),
            table, {QStringLiteral("AbstractID"), QStringLiteral("SCUOccurrence")},
            {ctx.AbstractID});
        if (row.eof()) { // no unit row yet
            // The new row is saved at once, so the field writes below update an existing row.
            row.AddNew();
            row.setField(QStringLiteral("AbstractID"), ctx.AbstractID);
            row.setField(QStringLiteral("SCUOccurrence"), 1);
            row.Update();
        }
        for (; !view.eof(); view.MoveNext()) {
            // Rows marked not updatable are skipped once a user has saved the abstract.
            if (!passesUpdateTest(view, ctx.History))
                continue;
            writeMappedField(row, table, view, ValueRule::LookupElseRaw);
            // Saved after each field, so a failure later in the loop keeps the writes already
            // made.
            row.Update();
        }
    });
    // Closed after trapped returns, so both recordsets are given up even when the body failed.
    closeQuietly(row);
    closeQuietly(view);
}

} // namespace ovhl7
