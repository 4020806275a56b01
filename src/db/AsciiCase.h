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
// asciiUpper(text) == upper, without making the copy.
bool equalsAsciiUpper(QStringView text, QStringView upper);

// QString::toLower() and QString::toUpper().
QString lowerCased(const QString& s);
QString upperCased(const QString& s);

// QString::toCaseFolded().
QString caseFolded(const QString& s);

// A name that compares and hashes as its toLower() would, without making
// that copy for an ASCII name: for tables keyed by column name.
struct LowerCasedName
{
    QString name;
    bool operator==(const LowerCasedName& other) const;
};
size_t qHash(const LowerCasedName& key, size_t seed = 0);

// A name that compares and hashes as its toCaseFolded() would, without
// making that copy for an ASCII name: for tables keyed by segment id.
struct FoldedName
{
    QString name;
    bool operator==(const FoldedName& other) const;
};
size_t qHash(const FoldedName& key, size_t seed = 0);

// The equality of LowerCasedName, for two names at hand.
bool sameName(const QString& a, const QString& b);

} // namespace ovhl7
