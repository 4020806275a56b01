#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

namespace ovhl7 {

// How many times each segment id has been numbered so far in the message
// being parsed; segments without a set id are numbered from it. Ids are kept
// upper-cased, so "nte" and "NTE" count together.
class CSegment
{
  public:
    static constexpr int MaxIds = 50;

    // Counts one more of id and returns the new count. Once MaxIds distinct
    // ids are numbered, a further id is not numbered and 0 is returned.
    int Add(QStringView id);
    // The count of id, 0 when it has none.
    int Search(QStringView id) const;
    // One less of id, never below 0; an id without entry is left alone.
    void Subtract(QStringView id);

  private:
    struct Entry
    {
        QString id; // upper case
        int count = 0;
    };
    Entry* find(QStringView id);
    const Entry* find(QStringView id) const;

    QVarLengthArray<Entry, MaxIds> entries_;
};

} // namespace ovhl7
