#pragma once
#include "IpAddress.h"
#include <QSet>

// This machine's own addresses, and the network and broadcast addresses of the IPv4 subnets it
// sits on. A stranger may not aim us at the first, and nobody at the second: a datagram to a
// subnet's edge reaches every host on it, or a router that takes it for its own.
class LocalAddresses {
public:
    LocalAddresses() = default;
    // Read from the interfaces as they are now (getifaddrs), loopback included.
    static LocalAddresses ofThisMachine();

    // Loopback (127/8, ::1) or an address of one of this machine's interfaces.
    bool isThisMachine(const IpAddress& ip) const;
    // The network or the broadcast address of a subnet of an interface (prefixes up to /30).
    bool isSubnetEdge(const IpAddress& ip) const;

    // Tests build the sets by hand.
    void addOwn(const IpAddress& ip) { m_own.insert(ip); }
    void addSubnet(const IpAddress& ip, int prefixLength);

private:
    QSet<IpAddress> m_own;
    QSet<IpAddress> m_edges;
};
