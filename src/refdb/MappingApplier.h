#pragma once

#include <QString>
#include <QVariantMap>

namespace ovhl7 {

class Connection;

// The one way the reference database applies the current message's field
// mapping to an abstract side table by itself (the whole-table editors).
// The mapping rows of the table (MappingRows) are grouped by message
// occurrence when the table has an occurrence column, into one row
// otherwise; each group updates the abstract's row of that occurrence or
// inserts it. Values: the explicit null clears, else the lookup's
// translation, else the received value; with a save history (history > 0)
// fields marked not updatable are left alone. A mapped field that is no
// column of the table is refused like a wrong column name in SQL, before
// anything is written.
struct SideTable
{
    const char* table;
    const char* occurrenceColumn; // nullptr: one row per abstract
};

namespace MappingApplier {

// fixed: columns every written row gets (e.g. the chart of the abstract).
void apply(Connection& connection, const SideTable& side, qint32 abstractId, qint32 history,
           const QVariantMap& fixed = {});

} // namespace MappingApplier
} // namespace ovhl7
