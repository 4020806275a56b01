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

} // namespace

QString asciiUpper(const QString& s)
{
    return shifted(s, isAsciiLower, -32);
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
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](QChar x, QChar y) { return asciiLowered(x) == asciiLowered(y); });
}

size_t qHash(const LowerCasedName& key, size_t seed)
{
    // FNV-1a over the characters of the lower-cased name.
    const QString chars = isAscii(key.name) ? key.name : lowerCased(key.name);
    size_t h = 1469598103934665603ULL ^ seed;
    for (QChar ch : chars)
        h = (h ^ asciiLowered(ch)) * 1099511628211ULL;
    return h;
}

QString caseFolded(const QString& s)
{
    // For ASCII, folding is lower-casing.
    return isAscii(s) ? shifted(s, isAsciiUpper, 32) : s.toCaseFolded();
}

} // namespace ovhl7
