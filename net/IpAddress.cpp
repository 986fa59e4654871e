#include "IpAddress.h"
#include <QHashFunctions>
#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>

IpAddress IpAddress::v4(quint32 hostOrder)
{
    IpAddress a;
    a.m_family = 4;
    const quint32 be = htonl(hostOrder);
    std::memcpy(a.m_bytes.data(), &be, 4);
    return a;
}

// An IPv4-mapped address (::ffff:a.b.c.d) becomes a plain IPv4 one, so the same host has one form
// whichever socket reported it. The result may therefore not be isV6(). `bytes16` must point to 16
// readable bytes.
IpAddress IpAddress::v6(const quint8* bytes16, quint32 scopeId)
{
    static constexpr quint8 mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    IpAddress a;
    if (std::memcmp(bytes16, mapped, 12) == 0) {
        a.m_family = 4;
        std::memcpy(a.m_bytes.data(), bytes16 + 12, 4);
        return a;
    }
    a.m_family = 6;
    std::memcpy(a.m_bytes.data(), bytes16, 16);
    // The family and bytes must be set first, as isLinkLocal() reads them. Other addresses drop
    // the scope.
    a.m_scope = a.isLinkLocal() ? scopeId : 0;
    return a;
}

std::optional<IpAddress> IpAddress::parse(const QString& text)
{
    // The system's reader stops at a NUL: "0.0.0.0\0junk" would read as 0.0.0.0.
    if (text.isEmpty() || text.size() > 64 || text.contains(QChar(0)))
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, latin.constData(), &v4) == 1)
        return IpAddress::v4(ntohl(v4.s_addr));
    const int percent = latin.indexOf('%');
    const QByteArray host = percent < 0 ? latin : latin.left(percent);
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.constData(), &v6) != 1)
        return std::nullopt;
    quint32 scope = 0;
    if (percent >= 0) {
        const QByteArray name = latin.mid(percent + 1);
        bool number = false;
        scope = name.toUInt(&number);
        if (!number)
            scope = if_nametoindex(name.constData());
        if (scope == 0)
            return std::nullopt;
    }
    IpAddress a = IpAddress::v6(v6.s6_addr, scope);
    if (a.isV6() && a.isLinkLocal() != (scope != 0))
        return std::nullopt;   // a link-local address means nothing without its interface
    return a;
}

// The memory behind `address` must be as large as its family's structure. A family other than
// these two gives a null address.
IpAddress IpAddress::fromSockaddr(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return v4(ntohl(in->sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return v6(in6->sin6_addr.s6_addr, in6->sin6_scope_id);
    }
    return {};
}

quint32 IpAddress::toV4() const
{
    if (!isV4())
        return 0;
    quint32 be = 0;
    std::memcpy(&be, m_bytes.data(), 4);
    return ntohl(be);
}

bool IpAddress::isLocalNetwork() const
{
    if (isV4()) {
        const quint32 a = toV4();
        return (a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8 || (a >> 22) == (100u << 2 | 1)
            || (a >> 16) == 0xA9FE;
    }
    return isV6() && ((m_bytes[0] & 0xfe) == 0xfc || isLinkLocal());
}

// Tests the prefix fe80::/10: the mask keeps the top two bits of the second byte, so fe80 to febf
// match and fec0 does not.
bool IpAddress::isLinkLocal() const { return isV6() && m_bytes[0] == 0xfe && (m_bytes[1] & 0xc0) == 0x80; }

bool IpAddress::isUnicastTarget() const
{
    if (isV4()) {
        const quint32 first = m_bytes[0];
        return first != 0 && first < 224;   // 224/4 multicast, 240/4 reserved and 255.255.255.255
    }
    if (!isV6())
        return false;
    static constexpr quint8 zero[16] = {};
    if (m_bytes[0] == 0xff || std::memcmp(m_bytes.data(), zero, 16) == 0)
        return false;   // multicast, or unspecified
    // An IPv4-compatible (::a.b.c.d, deprecated) address only ever hides an IPv4 one.
    return !(std::memcmp(m_bytes.data(), zero, 12) == 0 && m_bytes[15] != 1);
}

QString IpAddress::toString() const
{
    char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
    if (isV4())
        inet_ntop(AF_INET, m_bytes.data(), text, sizeof text);
    else if (isV6())
        inet_ntop(AF_INET6, m_bytes.data(), text, sizeof text);
    else
        return QString();
    QString s = QString::fromLatin1(text);
    if (m_scope != 0) {
        char name[IF_NAMESIZE] = {};
        // If the interface is gone its index is written instead, a form parse() also reads.
        s += QLatin1Char('%') + (if_indextoname(m_scope, name) ? QString::fromLatin1(name) : QString::number(m_scope));
    }
    return s;
}

// A null address is treated as IPv4 here. `length` receives the size of the family's own
// structure, not of the whole storage, and must not be null.
sockaddr_storage IpAddress::socketAddress(quint16 port, socklen_t* length) const
{
    sockaddr_storage s{};
    if (isV6()) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&s);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        std::memcpy(in6->sin6_addr.s6_addr, m_bytes.data(), 16);
        in6->sin6_scope_id = m_scope;
        *length = sizeof(sockaddr_in6);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&s);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        std::memcpy(&in->sin_addr.s_addr, m_bytes.data(), 4);
        *length = sizeof(sockaddr_in);
    }
    return s;
}

int IpAddress::family() const { return isV6() ? AF_INET6 : isV4() ? AF_INET : AF_UNSPEC; }

size_t qHash(const IpAddress& address, size_t seed)
{
    // Only the first 4 bytes count for IPv4. The scope is mixed in because the same link-local
    // address on two interfaces means two different hosts.
    return qHashMulti(seed, QByteArrayView(reinterpret_cast<const char*>(address.bytes()), address.isV6() ? 16 : 4),
                      address.scopeId(), address.family());
}
