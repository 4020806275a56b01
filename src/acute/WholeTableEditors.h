#pragma once

#include <QString>
#include <QtGlobal>

namespace ovhl7 {

struct MessageContext;

// The whole-table editors: stored procedures that apply the current
// message's import rows to one abstract side table themselves. Each is
// given the abstract and the save-history count (AbID varchar(10), History
// integer(4)), except where its row below says otherwise; guarded; nothing
// is read back; a failure is reported under the editor's name.
struct WholeTableEditor
{
    const char* name;            // EditManitoba, EditAB_NACRS, ...
    const char* storedProcedure; // HL7_EditManitoba, ...
    const char* mappedTable;     // the upper-cased name in the mapped-table list
    bool withChartAndHospital;   // AbID, Chart, HospitalID, History
};

// The editor that serves a mapped table; nullptr when none does.
const WholeTableEditor* wholeTableEditorFor(const QString& mappedTable);

void runWholeTableEditor(MessageContext& ctx, const WholeTableEditor& editor, qint32 abstractId,
                         qint32 history);

// The joint-replacement registry's abstract (HL7_CJRR_Process): the visit's
// keys, no save-history count. Guarded.
void CJRR_Process(MessageContext& ctx, qint32 abstractId);

// The special-care-unit rows of the current abstract kept by the database
// (HL7_EditAB_SCU); the save-history count travels in a one-character text.
// Guarded.
void EditAB_SCU(MessageContext& ctx);

} // namespace ovhl7
