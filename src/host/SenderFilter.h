#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace ovhl7 {

// The senders allowed to connect: addresses and networks in CIDR notation
// ("10.1.2.3", "10.1.0.0/16", "fd00::/8"). An empty filter allows anyone.
// An IPv4 sender seen through an IPv6 socket (::ffff:10.1.2.3) is judged by
// its IPv4 address.
class SenderFilter
{
  public:
    SenderFilter() = default;

    // Entries separated by commas or blanks. Throws OvError naming the first
    // entry that is neither an address nor a network.
    static SenderFilter parse(const QString& list);

    bool allowsAnyone() const { return networks_.isEmpty(); }
    bool allows(const QHostAddress& peer) const;

  private:
    QList<QPair<QHostAddress, int>> networks_;
};

} // namespace ovhl7
