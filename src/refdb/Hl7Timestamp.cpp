#include "refdb/Hl7Timestamp.h"

#include <QDate>
#include <algorithm>
#include <iterator>

namespace ovhl7 {

Hl7Timestamp Hl7Timestamp::parse(const QString& value)
{
    Hl7Timestamp ts;
    const QString v = value.trimmed();
    if (v.isEmpty())
        return ts;
    if (v == QLatin1String("\"\"")) {
        ts.date = ts.time = v;
        return ts;
    }
    // Digits up to the fraction or the zone.
    qsizetype end = 0;
    while (end < v.size() && v[end].isDigit())
        ++end;
    const QString digits = v.left(end);
    const QString rest = v.mid(end);
    const bool restOk =
        rest.isEmpty() || rest.startsWith(u'.') || rest.startsWith(u'+') || rest.startsWith(u'-');
    // Valid lengths: YYYY, YYYYMM, YYYYMMDD, +HH, +HHMM, +HHMMSS.
    static const int lengths[] = {4, 6, 8, 10, 12, 14};
    const bool lengthOk =
        std::find(std::begin(lengths), std::end(lengths), digits.size()) != std::end(lengths);
    if (!restOk || !lengthOk) {
        ts.valid = false;
        return ts;
    }
    if (digits.size() < 8)
        return ts; // year or month precision: no date to key on
    const QDate d(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    if (!d.isValid()) {
        ts.valid = false;
        return ts;
    }
    QString time;
    if (digits.size() >= 10) {
        const int h = digits.mid(8, 2).toInt();
        const int m = digits.size() >= 12 ? digits.mid(10, 2).toInt() : 0;
        const int s = digits.size() >= 14 ? digits.mid(12, 2).toInt() : 0;
        if (h > 23 || m > 59 || s > 60) { // 60: a leap second
            ts.valid = false;
            return ts;
        }
        time = QStringLiteral("%1:%2").arg(h, 2, 10, QChar(u'0')).arg(m, 2, 10, QChar(u'0'));
    }
    ts.date = d.toString(QStringLiteral("yyyy-MM-dd"));
    ts.time = time;
    return ts;
}

} // namespace ovhl7
