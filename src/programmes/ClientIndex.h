#pragma once

#include <QString>
#include <QVariant>

namespace ovhl7 {

struct MessageContext;

// The client/patient index (CM_CPI) as every programme reaches it. Each
// procedure traps its own failures under its own name and then returns its
// default (empty text, 0, outputs unchanged).

// The chart's identifier in the hospital; -1 when it has no entry.
qint32 GetPatientID(MessageContext& ctx);
// Creates (PatientID -1) or updates the chart's entry from the message and
// sets PatientID to it. Guarded.
void EditCPI(MessageContext& ctx);
// The volume counts of an updated or a created entry; their text. Guarded.
QString CPIVolumeUpdate(MessageContext& ctx);
QString CPIVolumeNew(MessageContext& ctx);

// The client-index refresh: GetPatientID, EditCPI, CPIVolumeUpdate, in
// this order; the text of CPIVolumeUpdate.
QString refreshClientIndex(MessageContext& ctx);

// A28: refuses a chart that is indexed, else creates its entry.
QString CPIChartAdd(MessageContext& ctx);
// A31, A05: refuses a chart without entry unless the event's special echo is
// "C", else creates or updates it.
QString CPIChartUpdate(MessageContext& ctx);

// Lookups of the abstract mappings and the result texts.
QString GetInstitutionNumber(MessageContext& ctx); // of the abstract AbstractID
qint16 GetProviderType(MessageContext& ctx, const QString& cihiValue);
QVariant GetProviderService(MessageContext& ctx, qint32 provider); // null kept
qint32 GetMaxOcc(MessageContext& ctx, const QString& table, qint32 absId);

} // namespace ovhl7
