#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include <memory>

namespace ovhl7::test {

// One row of a query, its values by position or by column name (any case).
class SqliteRow
{
  public:
    SqliteRow(std::shared_ptr<const QStringList> columns, QVector<QVariant> values)
        : columns_(std::move(columns)), values_(std::move(values))
    {
    }
    QVariant value(int i) const { return i >= 0 && i < values_.size() ? values_[i] : QVariant(); }
    QVariant value(const QString& column) const
    {
        return value(int(columns_->indexOf(column.toLower())));
    }

  private:
    std::shared_ptr<const QStringList> columns_; // lower case
    QVector<QVariant> values_;
};

// The rows a query returns from an SQLite file, read on a connection of its
// own (so that a program may have the file open meanwhile). Empty when the
// file does not exist or the query fails; `error` then says why.
QList<SqliteRow> sqliteRows(const QString& file, const QString& sql,
                            const QVariantList& values = {}, QString* error = nullptr);

} // namespace ovhl7::test
