#pragma once

#include <QStringList>
#include <QVariant>
#include <QVector>

namespace ovhl7 {

// Rows returned by a query or a procedure, held client side.
struct ResultSet
{
    QStringList columns;
    QVector<QVector<QVariant>> rows;
};

} // namespace ovhl7
