#pragma once

#include <QSet>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace ovhl7 {

// The segment ids the abstracting database keeps rows of. Lines of other
// segments are not stored. Ids match ignoring case, as the database compares
// them; the database's ids are taken without surrounding blanks.
class KnownSegments
{
  public:
    KnownSegments() = default;
    explicit KnownSegments(const QStringList& ids);

    void add(QStringView id);
    bool contains(QStringView id) const;
    bool isEmpty() const { return packed_.empty() && long_.isEmpty(); }

  private:
    // Ids of up to three characters (all real ones) as one number, so that
    // the lookup of every line is a short binary search without allocation.
    static std::optional<quint64> pack(QStringView id);

    std::vector<quint64> packed_; // sorted
    QSet<QString> long_;          // upper case
};

} // namespace ovhl7
