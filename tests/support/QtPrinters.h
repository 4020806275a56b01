#pragma once

#include <QString>
#include <ostream>

// QString in GoogleTest failure messages as its text rather than its bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
