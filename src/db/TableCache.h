#pragma once

#include "db/KeyHash.h"

#include <QByteArray>
#include <QHash>
#include <any>

namespace ovhl7 {

// Values a connection has read and worked out from some of its tables,
// each kept with the change stamp those tables had when it was read (see
// SqlEngine::changeStamp). A value is handed out again only while the
// stamp is unchanged. See cached() in db/Cached.h.
class TableCache
{
  public:
    // The kept value of key when it was made at stamp; nothing otherwise.
    const std::any* find(const QByteArray& key, quint64 stamp) const
    {
        const auto it = entries_.constFind(HashKey<QByteArray>{key});
        return it != entries_.cend() && it->stamp == stamp ? &it->value : nullptr;
    }
    // The same, to be changed in place (a value that grows as it is used).
    std::any* findForUpdate(const QByteArray& key, quint64 stamp)
    {
        const auto it = entries_.find(HashKey<QByteArray>{key});
        return it != entries_.end() && it->stamp == stamp ? &it->value : nullptr;
    }
    void put(const QByteArray& key, quint64 stamp, std::any value)
    {
        entries_.insert(HashKey<QByteArray>{key}, Entry{stamp, std::move(value)});
    }
    void clear() { entries_.clear(); }

  private:
    struct Entry
    {
        quint64 stamp = 0;
        std::any value;
    };
    QHash<HashKey<QByteArray>, Entry> entries_;
};

} // namespace ovhl7
