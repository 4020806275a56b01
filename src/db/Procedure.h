#pragma once

#include "db/AsciiCase.h"
#include "db/KeyHash.h"
#include "db/Parameter.h"
#include "db/ResultSet.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <functional>

namespace ovhl7 {

class Connection;

// A stored procedure as the embedded backends (SQLite, PostgreSQL) run it: a
// C++ function given the caller's connection and its positional parameters.
// It writes output parameters into params[i].value and may return result
// sets; a caller that reads rows gets the last one. It throws OvError on
// failure, like a procedure that raises an error in the database.
struct ProcedureCall
{
    Connection& connection;
    QVector<Parameter>& params;
    QVector<ResultSet> resultSets;

    // Input value at a position; an absent position reads as null.
    QVariant in(int pos) const { return pos < params.size() ? params[pos].value : QVariant(); }
    void out(int pos, const QVariant& v)
    {
        if (pos < params.size())
            params[pos].value = v;
    }
};

using Procedure = std::function<void(ProcedureCall&)>;

// Procedures by name, case-insensitive like the database's own catalogue.
class ProcedureRegistry
{
  public:
    void add(const QString& name, Procedure p)
    {
        const Key key{lowerCased(name)};
        if (procs_.contains(key)) // added again: no other spelling finds the old one
            asAdded_.removeIf([&](const auto& e) { return lowerCased(e.key().text) == key.text; });
        asAdded_.insert(Key{name}, p);
        procs_.insert(key, std::move(p));
    }
    const Procedure* find(const QString& name) const
    {
        // Callers mostly spell a name as it was added: found without a
        // lower-cased copy.
        auto exact = asAdded_.constFind(Key{name});
        if (exact != asAdded_.constEnd())
            return &exact.value();
        auto it = procs_.constFind(Key{lowerCased(name)});
        return it == procs_.constEnd() ? nullptr : &it.value();
    }
    QStringList names() const
    {
        QStringList out;
        for (auto it = procs_.cbegin(); it != procs_.cend(); ++it)
            out << it.key().text;
        return out;
    }

  private:
    using Key = HashKey<QString>;
    QHash<Key, Procedure> procs_;   // by lower-cased name
    QHash<Key, Procedure> asAdded_; // by the name as added
};

} // namespace ovhl7
