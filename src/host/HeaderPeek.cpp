#include "host/HeaderPeek.h"

namespace ovhl7 {

bool peekHeader(const QString& message, CMSH& mainMsh, Delimiters& delimiters)
{
    qsizetype end = 0;
    while (end < message.size() && message[end] != u'\r' && message[end] != u'\n')
        ++end;
    const QString line = message.left(end);
    if (line.size() < 4 || !line.startsWith(QLatin1String("MSH")))
        return false;

    const QString fs = line.mid(3, 1);
    // Slot 1 holds "MSH", slot n holds MSH-n (slot 2: the encoding characters).
    QStringList table{QString()};
    table += line.split(fs);
    const QString enc = table.value(2);
    delimiters.field = fs;
    delimiters.component = enc.mid(0, 1);
    delimiters.repetition = enc.mid(1, 1);
    delimiters.escape = enc.mid(2, 1);
    // With three encoding characters the last one also separates
    // sub-components.
    delimiters.subComponent = enc.right(1);
    mainMsh.Field_Separator = fs;
    mainMsh.Init_MSH(table);
    return true;
}

} // namespace ovhl7
