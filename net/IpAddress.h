#pragma once
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <sys/socket.h>

// An IPv4 or IPv6 host address as the sockets take it, small enough to keep one per server of a
// refresh of 100,000. IPv4 is kept apart from IPv6 (never as a mapped address), so every address
// has one form and compares, hashes and prints the same wherever it came from.
class IpAddress {
public:
    IpAddress() = default;   // none: not known yet, or no address
    static IpAddress v4(quint32 hostOrder);
    static IpAddress v6(const quint8* bytes16, quint32 scopeId = 0);   // a mapped IPv4 becomes IPv4
    // A literal: dotted IPv4 ("a.b.c.d" only, every part 0-255) or IPv6, with "%interface" for a
    // link-local one; nothing for anything else.
    static std::optional<IpAddress> parse(const QString& text);
    static IpAddress fromSockaddr(const sockaddr* address);

    bool isNull() const { return m_family == 0; }
    bool isV4() const { return m_family == 4; }
    bool isV6() const { return m_family == 6; }
    quint32 toV4() const;                                    // host byte order; 0 unless IPv4
    const quint8* bytes() const { return m_bytes.data(); }   // IPv6: all 16; IPv4: the first 4
    quint32 scopeId() const { return m_scope; }
    bool isLinkLocal() const;
    // A private network's address, in no country: 10/8, 172.16/12, 192.168/16, 100.64/10,
    // 169.254/16; IPv6 unique local (fc00::/7) and link-local. Loopback is not one.
    bool isLocalNetwork() const;

    // A datagram may go here: unicast only, never a group, a broadcast, "this network" (0/8, ::)
    // or a reserved block, whoever named the address.
    bool isUnicastTarget() const;

    QString toString() const;   // "a.b.c.d", or IPv6 in its shortest form (with "%scope")
    // The socket address with this port; its length in *length.
    sockaddr_storage socketAddress(quint16 port, socklen_t* length) const;
    int family() const;   // AF_INET, AF_INET6, or AF_UNSPEC for none

    bool operator==(const IpAddress&) const = default;

private:
    std::array<quint8, 16> m_bytes{};
    quint32 m_scope = 0;
    quint8 m_family = 0;
};

size_t qHash(const IpAddress& address, size_t seed = 0);
