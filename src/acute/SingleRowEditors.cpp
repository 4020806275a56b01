/*
 * Gives every table that holds one row per abstract the same editor. A descriptor names the trap
 * label, mapping view, table and value rule. editSingleRow opens the view and the abstract's row,
 * adds the row when it is missing, lets a row writer apply each mapping row, and saves once if
 * anything changed. Every table uses mappedWrite as its writer except the notes, which use
 * appendNote.
 */
#include "acute/SingleRowEditors.h"

#include "acute/FieldWrite.h"
#include "acute/MappingViews.h"
#include "common/MessageContext.h"
#include "common/Trap.h"

namespace ovhl7 {

namespace {

// One editor's fixed settings. The instances live for the whole program, and editSingleRow tells
// the blood table apart by the descriptor's address.
struct SingleRowTable
{
    const char* editor;
    MappingView view;
    const char* table;
    ValueRule rule;
};

constexpr auto LookupOnly = ValueRule::LookupOnly;
constexpr auto ElseRaw = ValueRule::LookupElseRaw;

// clang-format off
const SingleRowTable ancillary        {"Edit_Ancillary",        MappingView::Ancillary,        "AB_Ancillary",        LookupOnly};
// Only ancillary and basic options are written with LookupOnly; every other table uses
// LookupElseRaw, and writeMappedField applies the difference.
const SingleRowTable basicOption      {"Edit_BasicOptions",     MappingView::BasicOption,      "AB_BasicOption",      LookupOnly};
const SingleRowTable blood            {"Edit_Blood",            MappingView::Blood,            "AB_Blood",            ElseRaw};
const SingleRowTable udAbstracting    {"Edit_UDAbstracting",    MappingView::UDAbstracting,    "AB_UDAbstracting",    ElseRaw};
const SingleRowTable cancerStaging    {"Edit_CancerStaging",    MappingView::CancerStaging,    "AB_CancerStaging",    ElseRaw};
const SingleRowTable deathInformation {"Edit_DeathInformation", MappingView::DeathInformation, "AB_DeathInformation", ElseRaw};
const SingleRowTable mentalHealth     {"Edit_MentalHealth",     MappingView::MentalHealth,     "AB_MentalHealth",     ElseRaw};
const SingleRowTable reproductiveCare {"Edit_ReproductiveCare", MappingView::ReproductiveCare, "AB_ReproductiveCare", ElseRaw};
const SingleRowTable therapeutic      {"Edit_Therapeutic",      MappingView::Therapeutic,      "AB_Therapeutic",      ElseRaw};
const SingleRowTable userDefined      {"Edit_UserDefined",      MappingView::UserDefined,      "AB_UserDefined",      ElseRaw};
const SingleRowTable notes            {"Edit_Notes",            MappingView::Notes,            "AB_Notes",            ElseRaw};
// clang-format on

// How one mapping row changes the row: returns whether it did.
using RowWriter = bool (*)(MessageContext&, const SingleRowTable&, Recordset& row,
                           const Recordset& view);

// A mapping row refused by the update test for the current save history returns false, so that row
// on its own never forces a save.
bool mappedWrite(MessageContext& ctx, const SingleRowTable& t, Recordset& row,
                 const Recordset& view)
{
    if (!passesUpdateTest(view, ctx.History))
        return false;
    writeMappedField(row, QLatin1String(t.table), view, t.rule);
    return true;
}

// Notes grow message by message: each line is added after what is stored.
bool appendNote(MessageContext&, const SingleRowTable& t, Recordset& row, const Recordset& view)
{
    // Unlike mappedWrite, this skips the update test and always reports a change. Example: stored
    // "first\r\n" with data "second" becomes "first\r\nsecond\r\n", and a null column becomes
    // "second\r\n".
    const QString column = mappedColumn(row, QLatin1String(t.table), view);
    const QVariant data = view.field(QStringLiteral("Data"));
    if (isExplicitNull(data)) {
        row.setField(column, QVariant());
        return true;
    }
    const QVariant stored = row.field(column);
    const QString line = data.toString() + QStringLiteral("\r\n");
    row.setField(column, stored.isNull() ? line : stored.toString() + line);
    return true;
}

void editSingleRow(MessageContext& ctx, const SingleRowTable& t, RowWriter write)
{
    if (guardBlocks(ctx))
        return;
    Recordset view;
    Recordset row;
    trapped(ctx, QLatin1String(t.editor), [&] {
        view = GetViewAB(ctx, t.view);
        if (view.eof())
            return;
        const QString table = QLatin1String(t.table);
        row = openAbstractRows(
            ctx, QStringLiteral("select * from ") + table + QStringLiteral(" where AbstractID = ?"),
            table, {QStringLiteral("AbstractID")}, {ctx.AbstractID});
        // A newly added row counts as a change, so it is saved even when the update test refuses
        // every mapping row.
        bool changed = false;
        if (row.eof()) {
            row.AddNew();
            row.setField(QStringLiteral("AbstractID"), ctx.AbstractID);
            // The blood table is recognised by the descriptor's address, so only a new blood row
            // gets TransfusionIndicator 2; an existing row keeps its stored value.
            if (&t == &blood)
                row.setField(QStringLiteral("TransfusionIndicator"), 2);
            changed = true;
        }
        // The writer sits before the || so that it runs for every mapping row. With the operands
        // swapped, every row after the first change would be skipped.
        for (; !view.eof(); view.MoveNext())
            changed = write(ctx, t, row, view) || changed;
        // A rejected save is the editor's failure like any other: the
        // message must not be reported processed without it.
        if (changed)
            row.Update();
    });
    // Both recordsets are closed after trapped returns, so they are closed whether the editor
    // succeeded or failed.
    closeQuietly(row);
    closeQuietly(view);
}

} // namespace

void Edit_Ancillary(MessageContext& ctx)
{
    editSingleRow(ctx, ancillary, mappedWrite);
}
void Edit_BasicOptions(MessageContext& ctx)
{
    editSingleRow(ctx, basicOption, mappedWrite);
}
void Edit_Blood(MessageContext& ctx)
{
    editSingleRow(ctx, blood, mappedWrite);
}
void Edit_UDAbstracting(MessageContext& ctx)
{
    editSingleRow(ctx, udAbstracting, mappedWrite);
}
void Edit_CancerStaging(MessageContext& ctx)
{
    editSingleRow(ctx, cancerStaging, mappedWrite);
}
void Edit_DeathInformation(MessageContext& ctx)
{
    editSingleRow(ctx, deathInformation, mappedWrite);
}
void Edit_MentalHealth(MessageContext& ctx)
{
    editSingleRow(ctx, mentalHealth, mappedWrite);
}
void Edit_ReproductiveCare(MessageContext& ctx)
{
    editSingleRow(ctx, reproductiveCare, mappedWrite);
}
void Edit_Therapeutic(MessageContext& ctx)
{
    editSingleRow(ctx, therapeutic, mappedWrite);
}
void Edit_UserDefined(MessageContext& ctx)
{
    editSingleRow(ctx, userDefined, mappedWrite);
}
// Edit_Notes is the only editor whose writer is appendNote instead of mappedWrite.
void Edit_Notes(MessageContext& ctx)
{
    editSingleRow(ctx, notes, appendNote);
}

} // namespace ovhl7
