#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace ovhl7 {

// A recordset filter expression, read once against the recordset's columns.
//
//   expression := condition { "and" condition }     (keyword in any case)
//   condition  := column op value
//   column     := name | "[" name "]"               (matched ignoring case)
//   op         := "=" | "<>" | "<" | ">" | "<=" | ">="
//   value      := "'" text "'"  ('' inside stands for ')
//              |  number | "null"
//
// Text compares ignoring case; a number compares numerically with cells that
// hold numbers; "null" matches null cells with = and other cells with <>.
// Anything else is ErrorNumbers::BadArguments.
class RecordsetFilter
{
  public:
    static RecordsetFilter parse(const QString& expression, const QStringList& columns);

    bool isEmpty() const { return conditions_.isEmpty(); }
    bool matches(const QVector<QVariant>& row) const;

  private:
    enum class Op
    {
        Eq,
        Ne,
        Lt,
        Gt,
        Le,
        Ge
    };
    enum class Kind
    {
        Text,
        Number,
        Null
    };
    struct Condition
    {
        int column = 0;
        Op op = Op::Eq;
        Kind kind = Kind::Text;
        QString text;
        double number = 0;
    };
    static bool holds(Op op, int comparison);

    QVector<Condition> conditions_;
};

} // namespace ovhl7
