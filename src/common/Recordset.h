#pragma once

#include "common/ResultSet.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace ovhl7 {

class Connection;

// Rows held client side, read by field name ignoring case. A recordset over
// one table with a primary key is updatable: AddNew, field assignment and
// Update insert or save the current row by its key; Delete removes it. A
// field name that is not a column is an OvError, never SQL text.
// (The end test is eof(): EOF is a macro of the C library.)
class Recordset
{
  public:
    Recordset() = default;
    explicit Recordset(ResultSet rows);

    // Rows of a select with bound values. With table and primaryKey given
    // the recordset is updatable.
    static Recordset query(Connection& connection, const QString& sql,
                           const QVariantList& values = {}, const QString& table = {},
                           const QStringList& primaryKey = {});

    bool eof() const;
    void MoveFirst();
    void MoveNext();
    int RecordCount() const;
    bool hasField(const QString& name) const;
    QVariant field(const QString& name) const;
    void setField(const QString& name, const QVariant& value);

    // Simple filters: "col='text'", "col=number", joined by " and "; an empty
    // expression shows every row again.
    void Filter(const QString& expression);

    void AddNew();
    void Update();
    void Delete();
    void Close();

    const QStringList& columns() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

} // namespace ovhl7
