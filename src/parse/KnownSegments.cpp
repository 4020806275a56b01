/*
 * Keeps a case-insensitive set of segment ids: those of one to three characters as packed numbers
 * in a sorted vector searched by binary search, longer ones as upper-case strings in a hash set.
 */
#include "parse/KnownSegments.h"

#include <QStringList>
#include <algorithm>

namespace ovhl7 {

KnownSegments::KnownSegments(const QStringList& ids)
{
    for (const QString& id : ids)
        add(id);
}

std::optional<quint64> KnownSegments::pack(QStringView id)
{
    if (id.isEmpty() || id.size() > 3)
        return std::nullopt;
    // Each upper-cased UTF-16 unit takes 16 bits: "PID" fills 48 bits, which are then shifted by 2
    // and joined with the length 3.
    quint64 key = 0;
    for (QChar c : id)
        key = (key << 16) | c.toUpper().unicode();
    // The length keeps "A" apart from "\0A"; 48 bits of characters leave
    // room for it.
    return (key << 2) | static_cast<quint64>(id.size());
}

void KnownSegments::add(QStringView id)
{
    // add trims the id, but contains compares it as given.
    id = id.trimmed();
    if (id.isEmpty())
        return;
    if (const auto key = pack(id)) {
        const auto at = std::lower_bound(packed_.begin(), packed_.end(), *key);
        // Inserting at the lower bound keeps the vector sorted and free of duplicates.
        if (at == packed_.end() || *at != *key)
            packed_.insert(at, *key);
    } else {
        long_.insert(id.toString().toUpper());
    }
}

bool KnownSegments::contains(QStringView id) const
{
    if (const auto key = pack(id))
        return std::binary_search(packed_.begin(), packed_.end(), *key);
    // Ids over three characters fall back to an upper-cased copy; an empty id is never contained.
    return !id.isEmpty() && long_.contains(id.toString().toUpper());
}

} // namespace ovhl7
