/*
 * Counts occurrences per segment id, using a linear, case-insensitive search over at most MaxIds
 * entries stored inline.
 */
#include "parse/CSegment.h"

namespace ovhl7 {

const CSegment::Entry* CSegment::find(QStringView id) const
{
    for (const Entry& e : entries_)
        if (QStringView(e.id).compare(id, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

CSegment::Entry* CSegment::find(QStringView id)
{
    // The non-const find reuses the const one, casting away const only on an entry this object
    // owns.
    return const_cast<Entry*>(static_cast<const CSegment*>(this)->find(id));
}

int CSegment::Add(QStringView id)
{
    if (Entry* e = find(id))
        return ++e->count;
    if (entries_.size() >= MaxIds)
        return 0;
    entries_.append(Entry{id.toString().toUpper(), 1});
    return 1;
}

int CSegment::Search(QStringView id) const
{
    const Entry* e = find(id);
    return e ? e->count : 0;
}

void CSegment::Subtract(QStringView id)
{
    if (Entry* e = find(id); e && e->count > 0)
        --e->count;
}

} // namespace ovhl7
