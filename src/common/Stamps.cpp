/*
 * Formats a date, or a date and time, by a numeric pattern, writing digit by digit, and falls back
 * to Qt's toString when the fast path declines. writeStamp walks the pattern in runs of one
 * repeated character. It copies separators as they stand and fills fixed-width digits for the
 * tokens it knows. It returns false on anything else, and formatStamp then hands the whole pattern
 * to Qt.
 */
#include "common/Stamps.h"

namespace ovhl7 {

namespace {

bool isSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'/' || c == u':' || c == u'.' || c == u'T' || c == u'_';
}

// Fills width places from right to left with zero padding, so 7 with width 2 gives "07". A value
// with more digits would lose its high ones, which is why years above 9999 are refused earlier.
void appendDigits(QChar*& out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += width;
}

// The pattern written with the fields; false when it holds anything that
// needs Qt (an unknown letter, a token of another length, a time field
// without a time).
bool writeStamp(QDate date, const QTime* time, QStringView pattern, QString& text)
{
    if (!date.isValid() || date.year() < 0 || date.year() > 9999)
        return false;
    if (time && !time->isValid())
        return false;
    // Every accepted token yields as many characters as it has letters, so the text is exactly as
    // long as the pattern. For example, "yyyy/MM/dd" gives ten characters.
    text.resize(pattern.size());
    QChar* out = text.data();
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (isSeparator(c)) {
            for (qsizetype k = 0; k < run; ++k)
                *out++ = c;
        } else if (c == u'y' && run == 4) {
            appendDigits(out, date.year(), 4);
        } else if (c == u'M' && run == 2) {
            appendDigits(out, date.month(), 2);
        } else if (c == u'd' && run == 2) {
            appendDigits(out, date.day(), 2);
        } else if (time && (c == u'H' || c == u'h') && run == 2) {
            appendDigits(out, time->hour(), 2);
        } else if (time && c == u'm' && run == 2) {
            appendDigits(out, time->minute(), 2);
        } else if (time && c == u's' && run == 2) {
            appendDigits(out, time->second(), 2);
        } else if (time && c == u'z' && run == 3) {
            appendDigits(out, time->msec(), 3);
        } else {
            return false;
        }
        i += run;
    }
    return true;
}

} // namespace

QString formatStamp(const QDateTime& at, QStringView pattern)
{
    if (at.isValid()) {
        const QTime time = at.time();
        QString text;
        if (writeStamp(at.date(), &time, pattern, text))
            return text;
    }
    // An invalid date and time, or a pattern the loop refused, is formatted by Qt instead.
    return at.toString(pattern);
}

QString formatStamp(QDate date, QStringView pattern)
{
    QString text;
    if (writeStamp(date, nullptr, pattern, text))
        return text;
    return date.toString(pattern);
}

} // namespace ovhl7
