#pragma once

#include "common/ImportRow.h"
#include "db/OvError.h"

#include <QVector>
#include <functional>
#include <optional>

namespace ovhl7 {

class Connection;

// Writes the import rows of one message to hl7_tempimport in one
// transaction through one prepared statement (on PostgreSQL one statement
// for all rows; row by row only when the database refuses some). A row that
// cannot be written (e.g. a value longer than a site's own column) is handed
// to onRowError and the others are still written. Throws OvError when the table cannot be written
// at all.
void writeImportRows(Connection& connection, const QVector<ImportRow>& rows,
                     const std::function<void(const ImportRow&, const OvError&)>& onRowError);

// What hl7_tempimport holds in ImportID order, known without reading it: the
// rows this connection wrote since it emptied the table itself, as long as
// nothing else has written the table since (its change stamp). Nothing when
// that is not known, e.g. on a database whose engine cannot tell.
std::optional<QVector<ImportRow>> knownImportRows(Connection& connection);

// Told by whoever has just emptied hl7_tempimport on this connection.
void noteImportRowsCleared(Connection& connection);

} // namespace ovhl7
