#include "refdb/Hl7Timestamp.h"

#include "common/Stamps.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace ovhl7 {

namespace {

// How many digits `v` holds before any fraction when it reads as
// YYYY[MM[DD[HH[MM[SS[.S[S[S[S]]]]]]]]][+/-ZZZZ], a digit being any decimal
// digit; -1 when it does not. Read by hand: a regular expression cost every
// message several thousand instructions per stamp.
qsizetype stampDigits(QStringView v)
{
    auto run = [&v](qsizetype& i, qsizetype most) {
        const qsizetype from = i;
        while (i < v.size() && i - from < most && v[i].isDigit())
            ++i;
        return i - from;
    };
    qsizetype i = 0;
    const qsizetype digits = run(i, 14);
    if (digits < 4 || digits % 2 != 0)
        return -1;
    if (digits == 14 && i < v.size() && v[i] == u'.') {
        ++i;
        if (run(i, 4) == 0)
            return -1;
    }
    if (i < v.size() && (v[i] == u'+' || v[i] == u'-')) {
        ++i;
        if (run(i, 4) != 4)
            return -1;
    }
    return i == v.size() ? digits : -1;
}

} // namespace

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
    const qsizetype count = stampDigits(v);
    if (count < 0) {
        ts.valid = false;
        return ts;
    }
    if (count < 8)
        return ts; // year or month precision: no date to key on
    const QStringView digits = QStringView(v).left(count);
    const QDate d(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    if (!d.isValid()) {
        ts.valid = false;
        return ts;
    }
    QString time;
    if (count >= 10) {
        const int hour = digits.mid(8, 2).toInt();
        const int minute = count >= 12 ? digits.mid(10, 2).toInt() : 0;
        const int second = count >= 14 ? digits.mid(12, 2).toInt() : 0;
        if (hour > 23 || minute > 59 || second > 60) { // 60: a leap second
            ts.valid = false;
            return ts;
        }
        time = formatStamp(QDateTime(d, QTime(hour, minute)), u"HH:mm");
    }
    ts.date = formatStamp(d, u"yyyy-MM-dd");
    ts.time = time;
    return ts;
}

} // namespace ovhl7
