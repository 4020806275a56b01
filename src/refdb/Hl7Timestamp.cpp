#include "refdb/Hl7Timestamp.h"

#include "common/Stamps.h"

#include <QDate>
#include <QRegularExpression>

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
    // Digits of the stated precision, an optional fraction of seconds, an
    // optional zone.
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4}(?:\\d{2}(?:\\d{2}(?:\\d{2}(?:\\d{2}(?:\\d{2}(?:\\.\\d{1,4})?)?)?)?)?)?)"
        "([+-]\\d{4})?$"));
    const QRegularExpressionMatch m = form.match(v);
    if (!m.hasMatch()) {
        ts.valid = false;
        return ts;
    }
    const QString digits = m.captured(1).section(u'.', 0, 0);
    if (digits.size() < 8)
        return ts; // year or month precision: no date to key on
    const QDate d(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    if (!d.isValid()) {
        ts.valid = false;
        return ts;
    }
    QString time;
    if (digits.size() >= 10) {
        const int hour = digits.mid(8, 2).toInt();
        const int minute = digits.size() >= 12 ? digits.mid(10, 2).toInt() : 0;
        const int second = digits.size() >= 14 ? digits.mid(12, 2).toInt() : 0;
        if (hour > 23 || minute > 59 || second > 60) { // 60: a leap second
            ts.valid = false;
            return ts;
        }
        time =
            QStringLiteral("%1:%2").arg(hour, 2, 10, QChar(u'0')).arg(minute, 2, 10, QChar(u'0'));
    }
    ts.date = formatStamp(d, u"yyyy-MM-dd");
    ts.time = time;
    return ts;
}

} // namespace ovhl7
