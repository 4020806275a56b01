/*
 * Turns a text list of addresses and CIDR networks into (address, prefix length) pairs and checks
 * a peer against them. An IPv4-mapped IPv6 peer is unmapped first, so that IPv4 entries match it.
 */
#include "host/SenderFilter.h"

#include "db/OvError.h"

#include <QRegularExpression>

namespace ovhl7 {

SenderFilter SenderFilter::parse(const QString& list)
{
    SenderFilter filter;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (const QString& entry : list.split(separators, Qt::SkipEmptyParts)) {
        QPair<QHostAddress, int> network;
        if (entry.contains(u'/')) {
            network = QHostAddress::parseSubnet(entry);
        } else {
            const QHostAddress address(entry);
            if (!address.isNull())
                network = {address, address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        // parseSubnet accepts "10.1" style abbreviations; a bare host part
        // must at least be a whole address.
        if (network.first.isNull() || network.second < 0 ||
            (entry.contains(u'/') && QHostAddress(entry.section(u'/', 0, 0)).isNull()))
            throw OvError(ErrorNumbers::TypeMismatch,
                          QStringLiteral("\"%1\" is not an address or network (CIDR)").arg(entry));
        filter.networks_.append(network);
    }
    return filter;
}

bool SenderFilter::allows(const QHostAddress& peer) const
{
    if (networks_.isEmpty())
        return true;
    QHostAddress address = peer;
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    for (const auto& network : networks_) {
        if (address.isInSubnet(network))
            return true;
    }
    return false;
}

} // namespace ovhl7
