#pragma once

#include "db/ResultSet.h"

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
//
// Copies share one recordset, as object references do.
//
// Saving: Update writes the changed fields of the current row only, with
// bound values: an insert for a new row (the row is then read back, so keys
// and defaults that the database assigns are visible), an update by the key
// the row was read with otherwise. Saving a row that someone else has
// meanwhile deleted or re-keyed fails with ErrorNumbers::RowNotFound
// (optimistic locking). Moving to another row, filtering or adding a row
// saves pending changes first.
class Recordset
{
  public:
    Recordset(); // empty, no columns
    explicit Recordset(ResultSet rows);

    // Rows of a select with bound values. With table given the recordset is
    // updatable; the primary key is the table's own unless primaryKey names
    // it. The select must return the key columns for Update and Delete.
    static Recordset query(Connection& connection, const QString& sql,
                           const QVariantList& values = {}, const QString& table = {},
                           const QStringList& primaryKey = {});

    bool eof() const;
    void MoveFirst();
    void MoveNext(); // at the end: ErrorNumbers::NoCurrentRecord
    int RecordCount() const;
    int AbsolutePosition() const; // 1-based among the filtered rows; 0 at the end
    bool hasField(const QString& name) const;
    QVariant field(const QString& name) const;
    void setField(const QString& name, const QVariant& value);

    // Simple filters: "col='text'" (quotes doubled inside), "col=number",
    // "col=null", with = <> < > <= >=, joined by " and ". Text compares
    // ignoring case. An empty expression shows every row again. A column
    // that does not exist or an expression that cannot be read is
    // ErrorNumbers::BadArguments.
    void Filter(const QString& expression);

    void AddNew();
    void Update();
    void CancelUpdate(); // forgets unsaved changes (an unsaved new row goes)
    void Delete();
    void Close();
    bool isOpen() const;

    const QStringList& columns() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

} // namespace ovhl7
