#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace ovhl7 {

class Connection;

// An entry of the client index CM_CPI: one per chart and hospital.
namespace ClientIndexEntry {

// The columns of an entry that the field mapping may fill.
const QStringList& mappableColumns();

std::optional<qint32> find(Connection& connection, const QString& chart, qint32 hospital);

// The patient identifier of the chart as programme records keep it: null
// when the chart has no entry.
QVariant patientOrNull(Connection& connection, const QString& chart, qint32 hospital);

// Creates the entry of a chart, or updates the one given, from the mapped
// CM_CPI values of the current message; returns its identifier.
qint32 edit(Connection& connection, std::optional<qint32> patientId, const QString& chart,
            qint32 hospital);

// Counts one created or updated entry for the hospital today; false when
// the hospital is unknown.
bool count(Connection& connection, qint32 hospital, bool created);

} // namespace ClientIndexEntry
} // namespace ovhl7
