/*
 * Splits the message text into line positions once and takes the separators from the MSH header,
 * defaulting to "|", "^" and "~". field() scans the lines for the first one whose segment id
 * matches. It then cuts out the numbered field, keeps the field's first repetition, and returns
 * the requested component. event() is built on field(), with EVN-1 as the fallback when MSH-9.2 is
 * empty.
 */
#include "refdb/RawMessage.h"

namespace ovhl7 {

RawMessage::RawMessage(const QString& text) : text_(text)
{
    // Lines end with CR, LF or CR LF; empty lines do not count.
    qsizetype start = 0;
    // The loop runs to i == size so that a last line without a terminator still counts. The empty
    // span between CR and LF fails i > start and is skipped.
    for (qsizetype i = 0; i <= text_.size(); ++i) {
        if (i < text_.size() && text_[i] != u'\r' && text_[i] != u'\n')
            continue;
        if (i > start)
            lines_.append(Line{start, i - start});
        start = i + 1;
    }
    if (!lines_.isEmpty()) {
        const QStringView msh = line(lines_.first());
        // MSH-1 is the character at index 3. The encoding characters run from there up to the next
        // field separator, and their first two are taken as the component and repetition
        // separators.
        if (msh.startsWith(QLatin1String("MSH"), Qt::CaseInsensitive) && msh.size() > 3) {
            fieldSep_ = msh[3];
            const QStringView rest = msh.sliced(4);
            const qsizetype end = rest.indexOf(fieldSep_);
            const QStringView encoding = end < 0 ? rest : rest.left(end);
            if (encoding.size() >= 1)
                componentSep_ = encoding[0];
            if (encoding.size() >= 2)
                repetitionSep_ = encoding[1];
        }
    }
}

QString RawMessage::field(const QString& segment, int field, int component) const
{
    for (const Line& l : lines_) {
        const QStringView text = line(l);
        const qsizetype idEnd = text.indexOf(fieldSep_);
        const QStringView id = idEnd < 0 ? text : text.left(idEnd);
        if (id.trimmed().compare(segment, Qt::CaseInsensitive) != 0)
            continue;
        // In MSH the separator is field 1, so field n is the (n-1)th part.
        const bool msh = segment.compare(QLatin1String("MSH"), Qt::CaseInsensitive) == 0;
        // In "MSH|^~\&|A|…", the first part after the id is MSH-2, so MSH-9 is the eighth part.
        const int index = msh ? field - 1 : field;
        // Field 0, or a matching line with no field separator, gives empty text. Only the first
        // line with the segment id is ever read.
        if (index < 1 || idEnd < 0)
            return {};
        // The index-th part after the segment id.
        qsizetype from = idEnd + 1;
        for (int k = 1; k < index; ++k) {
            const qsizetype next = text.indexOf(fieldSep_, from);
            if (next < 0)
                return {};
            from = next + 1;
        }
        const qsizetype to = text.indexOf(fieldSep_, from);
        const QStringView part = text.sliced(from, (to < 0 ? text.size() : to) - from);
        if (msh && field == 2)
            return part.toString(); // the encoding characters are not split
        const QString first = part.toString().section(repetitionSep_, 0, 0);
        // Components count from 1. A component past the last one, or a component of 0 or less,
        // returns empty text.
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
