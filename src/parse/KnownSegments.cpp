#include "parse/KnownSegments.h"

#include <QStringList>

namespace ovhl7 {

KnownSegments::KnownSegments(const QStringList& ids)
{
    for (const QString& id : ids)
        add(id);
}

void KnownSegments::add(QStringView id)
{
    id = id.trimmed();
    if (!id.isEmpty())
        upper_.insert(id.toString().toUpper());
}

bool KnownSegments::contains(QStringView id) const
{
    // Segment ids are short: upper-case them on the stack so that the lookup
    // of every line costs no allocation.
    constexpr qsizetype Short = 16;
    if (id.size() > Short || id.isEmpty())
        return upper_.contains(id.toString().toUpper());
    QChar buffer[Short];
    for (qsizetype i = 0; i < id.size(); ++i)
        buffer[i] = id[i].toUpper();
    return upper_.contains(QString::fromRawData(buffer, id.size()));
}

} // namespace ovhl7
