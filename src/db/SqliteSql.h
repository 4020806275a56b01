#pragma once

#include "db/ResultSet.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace ovhl7 {

class Connection;

// sqlSelect, sqlExecute and sqlScalar on the SQLite handle itself, giving
// the values Qt's driver gives (integers as qlonglong, reals as double,
// null as a null QString, text as QString, blobs as QByteArray) without
// its per-value bookkeeping. Each answers nothing (std::nullopt) for what
// it leaves to the driver: another backend, a closed connection, a text
// SQLite will not prepare, several statements, named placeholders or a
// count of values that does not match; the driver then reports it as
// before. Failures of the statement throw OvError (see sqliteError).
std::optional<ResultSet> sqliteSelect(Connection& connection, const QString& sql,
                                      const QVariantList& values);
std::optional<int> sqliteExecute(Connection& connection, const QString& sql,
                                 const QVariantList& values);
std::optional<QVariant> sqliteScalar(Connection& connection, const QString& sql,
                                     const QVariantList& values);

} // namespace ovhl7
