/*
 * Writes the diagnosis, intervention and MIS mapping views into tables that hold one row per
 * occurrence. One shared loop does the work, driven by a descriptor for each table giving its
 * view, table, occurrence column, value rule and numbering. Rows of all of the abstract's
 * occurrences are loaded once and narrowed by a filter for each message occurrence.
 */
#include "acute/OccurrenceEditors.h"

#include "acute/FieldWrite.h"
#include "acute/MappingViews.h"
#include "common/MessageContext.h"
#include "common/Trap.h"
#include "programmes/ClientIndex.h"

#include <optional>

namespace ovhl7 {

namespace {

// How a row added for an unmatched message occurrence is numbered.
enum class Numbering
{
    AfterHighest, // GetMaxOcc of the table, then one by one
    FromMessage,  // the message's own occurrence
};

// One description per table; initialise identifies the table by the address of its constant.
struct OccurrenceTable
{
    const char* editor;
    MappingView view;
    const char* table;
    const char* occurrenceColumn;
    ValueRule rule;
    Numbering numbering;
};

// clang-format off
const OccurrenceTable diagnosis    {"Edit_Diagnosis",    MappingView::Diagnosis,    "AB_Diagnosis",    "Diagnosisoccurrence", ValueRule::LookupOnly,    Numbering::AfterHighest};
// Interventions keep the message's own occurrence number and fall back to the raw value when there
// is no lookup.
const OccurrenceTable intervention {"Edit_Intervention", MappingView::Intervention, "AB_Intervention", "Intervoccurrence",    ValueRule::LookupElseRaw, Numbering::FromMessage};
const OccurrenceTable mis          {"Edit_MIS",          MappingView::MIS,          "AB_MIS",          "MISOccurrence",       ValueRule::LookupElseRaw, Numbering::AfterHighest};
// clang-format on

// The columns a new row gets besides its abstract and number.
void initialise(MessageContext& ctx, const OccurrenceTable& t, Recordset& row, qint32 number)
{
    // Compares addresses, so only the three constants below are recognised.
    if (&t == &diagnosis) {
        row.setField(QStringLiteral("DiagnosisICDType"), ctx.keys.ICDType);
        // Diagnosis type 11 is set only when the new row's number is 1.
        if (number == 1)
            row.setField(QStringLiteral("DiagnosisType"),
                         QStringLiteral("11")); // the most responsible one
    } else if (&t == &intervention) {
        row.setField(QStringLiteral("IntervICDType"), ctx.keys.ICDType);
    }
}

void editOccurrences(MessageContext& ctx, const OccurrenceTable& t)
{
    // A blocking guard skips the whole editor, including reading the view.
    if (guardBlocks(ctx))
        return;
    Recordset view;
    Recordset rows;
    trapped(ctx, QLatin1String(t.editor), [&] {
        view = GetViewAB(ctx, t.view);
        if (view.eof())
            return;
        const QString table = QLatin1String(t.table);
        const QString column = QLatin1String(t.occurrenceColumn);
        // All of the abstract's rows are opened once; the Filter below narrows them to one
        // occurrence at a time.
        rows = openAbstractRows(
            ctx, QStringLiteral("select * from ") + table + QStringLiteral(" where AbstractID = ?"),
            table, {QStringLiteral("AbstractID"), column}, {ctx.AbstractID});
        // Starting at -1 makes the first view row set the filter.
        qint32 previous = -1;
        std::optional<qint32> highest;
        for (; !view.eof(); view.MoveNext()) {
            if (!passesUpdateTest(view, ctx.History))
                continue;
            // GetMaxOcc is called only once and only after a row passes the update test. Its value
            // then grows by one for each new row.
            if (t.numbering == Numbering::AfterHighest && !highest)
                highest = GetMaxOcc(ctx, table, ctx.AbstractID);
            const qint32 occurrence = view.field(QStringLiteral("Occurrence")).toInt();
            // Consecutive view rows with the same occurrence keep writing into the row already
            // selected.
            if (occurrence != previous) {
                previous = occurrence;
                rows.Filter(column + u'=' + QString::number(occurrence));
                // Example: with stored rows 1 and 2, message occurrence 2 updates row 2.
                // Occurrence 5 adds row 3 under AfterHighest, or row 5 under FromMessage.
                if (rows.eof()) {
                    rows.AddNew();
                    rows.setField(QStringLiteral("AbstractID"), ctx.AbstractID);
                    qint32 number = occurrence;
                    if (t.numbering == Numbering::AfterHighest)
                        number = ++*highest;
                    rows.setField(column, number);
                    // Extra columns are set before the first mapped field is written and saved.
                    initialise(ctx, t, rows, number);
                }
            }
            writeMappedField(rows, table, view, t.rule);
            // Each field is saved at once, so an earlier write survives a later failure.
            rows.Update();
        }
    });
    closeQuietly(rows);
    closeQuietly(view);
}

} // namespace

void Edit_Diagnosis(MessageContext& ctx)
{
    editOccurrences(ctx, diagnosis);
}

void Edit_Intervention(MessageContext& ctx)
{
    editOccurrences(ctx, intervention);
}

void Edit_MIS(MessageContext& ctx)
{
    editOccurrences(ctx, mis);
}

} // namespace ovhl7
