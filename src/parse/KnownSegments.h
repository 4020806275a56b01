#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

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
    bool isEmpty() const { return upper_.isEmpty(); }

  private:
    QSet<QString> upper_;
};

} // namespace ovhl7
