#pragma once

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

namespace ovhl7::test {

// The rows a query returns from an SQLite file, read through Qt's own
// QSQLITE driver on a connection of its own (so that a program may have the
// file open meanwhile). Empty when the file cannot be opened or the query
// fails; `error` then says why.
QList<QSqlRecord> sqliteRows(const QString& file, const QString& sql,
                             const QVariantList& values = {}, QString* error = nullptr);

} // namespace ovhl7::test
