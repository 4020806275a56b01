/*
 * Splits text on a single delimiter character into a SplitTable, reporting overflow through the
 * caller's handler. GetLine peels CR-ended lines off the front of a view that the caller passes
 * back in.
 */
#include "parse/ParseString.h"

namespace ovhl7 {

qint16 ParseString(QStringView text, SplitTable& table, QStringView delimiter,
                   const SplitErrorHandler& onError)
{
    // Cleared first, so the table never keeps tokens of an earlier call, even for empty text.
    table.clear();
    if (text.isEmpty())
        return 0;

    // Shared by every failed push: empties the table so no partial split is used.
    auto overflow = [&]() -> qint16 {
        table.clear();
        if (onError)
            onError(Errors::subscriptOutOfRange());
        return 0;
    };

    if (delimiter.isEmpty()) {
        if (!table.push(text))
            return overflow();
        return 1;
    }

    // Only the first character of the delimiter splits.
    const QChar d = delimiter.front();
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (true) {
        const qsizetype pos = findDelimiter(text, d, start);
        if (pos < 0) {
            if (!table.push(text.sliced(start)))
                return overflow();
            break;
        }
        if (!table.push(text.sliced(start, pos - start)))
            return overflow();
        start = pos + 1;
        // "a|b|" gives 2 tokens, "a||b" gives 3 with an empty middle, and "|" gives one empty
        // token.
        if (start == size) // a trailing delimiter closes the last token
            break;
    }
    return static_cast<qint16>(table.count());
}

QStringView GetLine(QStringView& text)
{
    while (!text.isEmpty()) {
        // Empty lines are skipped: "\r\rX" returns X and leaves text empty.
        const qsizetype cr = text.indexOf(QChar(u'\r'));
        QStringView line;
        if (cr < 0) {
            line = text;
            text = {};
        } else {
            line = text.first(cr);
            text = text.sliced(cr + 1);
        }
        if (!line.isEmpty())
            return line;
    }
    return {};
}

} // namespace ovhl7
