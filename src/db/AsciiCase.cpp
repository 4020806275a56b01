#include "db/AsciiCase.h"

#include <QStringView>
#include <algorithm>

namespace ovhl7 {

namespace {

bool isAsciiLower(QChar ch)
{
    return ch >= u'a' && ch <= u'z';
}

bool isAsciiUpper(QChar ch)
{
    return ch >= u'A' && ch <= u'Z';
}

// The text with every character for which `change` holds moved by `offset`;
// the text itself when none does.
template <typename Test> QString shifted(const QString& s, Test change, int offset)
{
    const auto first = std::find_if(s.cbegin(), s.cend(), change);
    if (first == s.cend())
        return s;
    QString out = s;
    for (auto it = out.begin() + (first - s.cbegin()); it != out.end(); ++it) {
        if (change(*it))
            *it = QChar(it->unicode() + offset);
    }
    return out;
}

// Qt's test, several characters at a time.
bool isAscii(const QString& s)
{
    return QtPrivate::isAscii(QStringView(s));
}

// An ASCII letter lowered; any other character as it is.
char16_t asciiLowered(QChar ch)
{
    return isAsciiUpper(ch) ? char16_t(ch.unicode() + 32) : ch.unicode();
}

// FNV-1a over the characters with ASCII letters lowered.
size_t hashLowered(const QString& chars, size_t seed)
{
    size_t h = 1469598103934665603ULL ^ seed;
    for (QChar ch : chars)
        h = (h ^ asciiLowered(ch)) * 1099511628211ULL;
    return h;
}

bool sameAsciiLowered(const QString& a, const QString& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](QChar x, QChar y) { return asciiLowered(x) == asciiLowered(y); });
}

} // namespace

QString asciiUpper(const QString& s)
{
    return shifted(s, isAsciiLower, -32);
}

bool equalsAsciiUpper(QStringView text, QStringView upper)
{
    if (text.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if ((isAsciiLower(c) ? QChar(c.unicode() - 32) : c) != upper[i])
            return false;
    }
    return true;
}

QString lowerCased(const QString& s)
{
    return isAscii(s) ? shifted(s, isAsciiUpper, 32) : s.toLower();
}

QString upperCased(const QString& s)
{
    return isAscii(s) ? shifted(s, isAsciiLower, -32) : s.toUpper();
}

bool LowerCasedName::operator==(const LowerCasedName& other) const
{
    return sameName(name, other.name);
}

bool sameName(const QString& a, const QString& b)
{
    if (a.size() != b.size() && isAscii(a) && isAscii(b))
        return false;
    if (!isAscii(a) || !isAscii(b))
        return lowerCased(a) == lowerCased(b);
    return sameAsciiLowered(a, b);
}

size_t qHash(const LowerCasedName& key, size_t seed)
{
    return hashLowered(isAscii(key.name) ? key.name : lowerCased(key.name), seed);
}

bool FoldedName::operator==(const FoldedName& other) const
{
    if (isAscii(name) && isAscii(other.name))
        return sameAsciiLowered(name, other.name);
    return caseFolded(name) == caseFolded(other.name);
}

size_t qHash(const FoldedName& key, size_t seed)
{
    // An ASCII name folds to its ASCII letters lowered: the same characters.
    return hashLowered(isAscii(key.name) ? key.name : caseFolded(key.name), seed);
}

QString caseFolded(const QString& s)
{
    // For ASCII, folding is lower-casing.
    return isAscii(s) ? shifted(s, isAsciiUpper, 32) : s.toCaseFolded();
}

} // namespace ovhl7
