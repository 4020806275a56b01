#include "refdb/RawMessage.h"

#include <QRegularExpression>

namespace ovhl7 {

RawMessage::RawMessage(const QString& text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    lines_ = text.split(lineEnd, Qt::SkipEmptyParts);
    if (!lines_.isEmpty() && lines_.first().startsWith(QLatin1String("MSH"), Qt::CaseInsensitive) &&
        lines_.first().size() > 3) {
        const QString& msh = lines_.first();
        fieldSep_ = msh[3];
        const QString encoding = msh.mid(4).section(fieldSep_, 0, 0);
        if (encoding.size() >= 1)
            componentSep_ = encoding[0];
        if (encoding.size() >= 2)
            repetitionSep_ = encoding[1];
    }
}

QString RawMessage::field(const QString& segment, int field, int component) const
{
    for (const QString& line : lines_) {
        const QStringList parts = line.split(fieldSep_);
        if (parts.first().trimmed().compare(segment, Qt::CaseInsensitive) != 0)
            continue;
        // In MSH the separator is field 1, so field n is the (n-1)th part.
        const bool msh = segment.compare(QLatin1String("MSH"), Qt::CaseInsensitive) == 0;
        const int index = msh ? field - 1 : field;
        if (index < 1 || index >= parts.size())
            return {};
        if (msh && field == 2)
            return parts[index]; // the encoding characters are not split
        const QString first = parts[index].section(repetitionSep_, 0, 0);
        return first.section(componentSep_, component - 1, component - 1);
    }
    return {};
}

QString RawMessage::event() const
{
    QString e = field(QStringLiteral("MSH"), 9, 2).trimmed();
    if (e.isEmpty())
        e = field(QStringLiteral("EVN"), 1).trimmed();
    return e.toUpper();
}

} // namespace ovhl7
