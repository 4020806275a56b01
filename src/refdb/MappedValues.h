#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace ovhl7 {

class Connection;

// The values that the field mapping gives one table from the current
// message's import rows: for each MapToField the first import row (in
// arrival order) that a mapping row of the table meets. The value is the
// lookup translation when the mapping names a lookup table (null when the
// list lacks the value), the date or time of an HL7 time stamp for
// DataFormat "D" or "T", the data itself otherwise; the HL7 explicit null
// ("") gives null, to clear the column. Empty values and time stamps that
// cannot be read are passed over.
struct MappedValue
{
    QString field;
    QVariant value;
    bool updatable = true; // IsUpdatable: false = written only when the row is created
};

class MappedValues
{
  public:
    static MappedValues load(Connection& connection, const QString& table);

    const QVector<MappedValue>& values() const { return values_; }
    bool isEmpty() const { return values_.isEmpty(); }

    // The values whose field is one of the table's columns (compared
    // ignoring case; the result carries the column's own spelling). A
    // field that names no column fails like a wrong column name in SQL.
    // Fields among keys (the row's own key, set by the caller) are passed over.
    QVector<MappedValue> forColumns(const QStringList& columns, bool creating,
                                    const QStringList& keys = {}) const;

  private:
    QString table_;
    QVector<MappedValue> values_;
};

} // namespace ovhl7
