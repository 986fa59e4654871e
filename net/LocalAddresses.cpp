#include "LocalAddresses.h"
#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace {
int prefixOf(const sockaddr* mask)
{
    if (!mask || mask->sa_family != AF_INET)
        return 32;
    return __builtin_popcount(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr);
}
}

LocalAddresses LocalAddresses::ofThisMachine()
{
    LocalAddresses local;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return local;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6))
            continue;
        const IpAddress ip = IpAddress::fromSockaddr(i->ifa_addr);
        // A link-local address is ours on its own link only; kept without its scope too, as a
        // stranger would write it.
        local.addOwn(ip);
        if (ip.isLinkLocal())
            local.addOwn(IpAddress::v6(ip.bytes()));
        if (ip.isV4())
            local.addSubnet(ip, prefixOf(i->ifa_netmask));
    }
    freeifaddrs(list);
    return local;
}

void LocalAddresses::addSubnet(const IpAddress& ip, int prefixLength)
{
    // /31 and /32 have no network or broadcast address of their own (RFC 3021).
    if (!ip.isV4() || prefixLength < 1 || prefixLength > 30)
        return;
    const quint32 mask = ~quint32(0) << (32 - prefixLength);
    m_edges.insert(IpAddress::v4(ip.toV4() & mask));
    m_edges.insert(IpAddress::v4(ip.toV4() | ~mask));
}

bool LocalAddresses::isThisMachine(const IpAddress& ip) const
{
    if (ip.isV4() && (ip.toV4() >> 24) == 127)
        return true;
    if (ip.isV6()) {
        static constexpr quint8 loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        if (std::equal(ip.bytes(), ip.bytes() + 16, loopback))
            return true;
        if (ip.isLinkLocal() && m_own.contains(IpAddress::v6(ip.bytes())))
            return true;
    }
    return m_own.contains(ip);
}

bool LocalAddresses::isSubnetEdge(const IpAddress& ip) const { return m_edges.contains(ip); }
