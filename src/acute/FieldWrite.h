#pragma once

#include "db/Recordset.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace ovhl7 {

struct MessageContext;

// How a mapping row's value is chosen: the lookup's translation only (a
// value the lookup lacks clears the column), or the translation when there
// is one and the received value otherwise.
enum class ValueRule
{
    LookupOnly,
    LookupElseRaw,
};

// The HL7 explicit null: two double quotes. It clears the column.
bool isExplicitNull(const QVariant& data);

// A mapping row is written unless it is marked not updatable (IsUpdatable
// "N") and a user has saved the abstract (history 1 or more).
bool passesUpdateTest(const Recordset& view, qint32 history);

// Writes the mapping view's current row into the table's current row: the
// column named by MapToField gets null for the explicit null, otherwise
// the value the rule chooses. A MapToField that names no column of the
// table is a run-time error naming the field and the table.
void writeMappedField(Recordset& table, const QString& tableName, const Recordset& view,
                      ValueRule rule);

// The column MapToField names, checked against the table's columns.
QString mappedColumn(const Recordset& table, const QString& tableName, const Recordset& view);

// An updatable recordset over the rows of one abstract table: sql with the
// abstract identifier bound, saved by the given key (so that no catalogue
// lookup is needed per message).
Recordset openAbstractRows(MessageContext& ctx, const QString& sql, const QString& table,
                           const QStringList& key, const QVariantList& values);

// Closing gives up a recordset whatever happens.
void closeQuietly(Recordset& rs);

} // namespace ovhl7
