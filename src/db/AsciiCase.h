#pragma once

#include <QString>

namespace ovhl7 {

// Case changes for names (columns, procedures, segment ids), which are ASCII
// in practice. A text already in the wanted case is shared, not copied, and
// an ASCII one is changed letter by letter: Qt's own conversions look every
// character up in the Unicode tables, and these run for every field a
// message reads. A text with any other character takes Qt's conversion, so
// the result is always exactly Qt's.

// SQL's upper(): ASCII letters only.
QString asciiUpper(const QString& s);

// QString::toLower() and QString::toUpper().
QString lowerCased(const QString& s);
QString upperCased(const QString& s);

// QString::toCaseFolded().
QString caseFolded(const QString& s);

} // namespace ovhl7
