/*
 * Turns a server text into host and port, and into an endpoint where the host is a literal
 * address. endpoint() tries canonical() first, a single pass over the strict dotted form, and
 * falls back to split(), portNumber() and literal(). split() lower-cases the host, which isName()
 * relies on since it tests only for a-z. No name is looked up here: endpoint() gives nothing for
 * one. The only shared state is an atomic count of the texts read.
 */
#include "ServerAddress.h"
#include "ServerTarget.h"
#include "state/AppSettings.h"
#include "net/ZentrovaMod.h"
#include "state/ServerRecord.h"
#include <QtEndian>
#include <atomic>

namespace ServerAddress {

namespace {
// An IPv6 literal, also one that maps an IPv4 address (::ffff:a.b.c.d), which is that address.
bool isIpv6(const QString& host) { return host.contains(QLatin1Char(':')) && IpAddress::parse(host); }
// Relaxed order is enough for this: it is a bare count, and no other data is published through it.
std::atomic<quint64> g_textsRead{0};
}

quint64 textsRead() { return g_textsRead.load(std::memory_order_relaxed); }

Entry split(const QString& text)
{
    g_textsRead.fetch_add(1, std::memory_order_relaxed);
    const QString lower = text.toLower();
    const QString defaultPort = QString::number(AppSettings::DefaultQuakePort);
    // IPv6 only where it is one, "[address]:port" or bare: any other text splits as it always has.
    // A link-local address keeps its interface's name as written ("fe80::1%eth0").
    auto ipv6 = [&text](qsizetype from, qsizetype length) {
        // Cut from `text`, not `lower`, so that the part from "%" keeps its case: "FE80::1%Eth0"
        // becomes "fe80::1%Eth0".
        const QString host = text.mid(from, length);
        const qsizetype percent = host.indexOf(QLatin1Char('%'));
        return percent < 0 ? host.toLower() : host.left(percent).toLower() + host.mid(percent);
    };
    if (lower.startsWith(QLatin1Char('['))) {
        const int close = lower.indexOf(QLatin1Char(']'));
        const QString rest = close > 0 ? lower.mid(close + 1) : QString();
        // "[::1]:27911" gives "::1" and "27911", "[::1]" the default port. Anything but ":" after
        // the bracket falls through to the plain split.
        if (close > 0 && (rest.isEmpty() || rest.startsWith(QLatin1Char(':'))) && isIpv6(ipv6(1, close - 1)))
            return {ipv6(1, close - 1), rest.isEmpty() ? defaultPort : rest.mid(1)};
    }
    // One ":" is host and port; an IPv6 literal has at least two.
    if (lower.count(QLatin1Char(':')) >= 2 && isIpv6(ipv6(0, -1)))
        return {ipv6(0, -1), defaultPort};
    const int colon = lower.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {lower, defaultPort};
    return {lower.left(colon), lower.mid(colon + 1)};
}

bool isName(const QString& host)
{
    // "fe80::1" starts with a letter too; the test for ":" keeps it from being taken for a name.
    return !host.isEmpty() && host[0] >= QLatin1Char('a') && host[0] <= QLatin1Char('z')
        && !host.contains(QLatin1Char(':'));
}

IpAddress literal(const QString& host)
{
    if (host.contains(QLatin1Char(':'))) {
        const auto a = IpAddress::parse(host);
        return a ? *a : IpAddress();
    }
    if (isName(host))
        return {};
    // The number comes in network byte order and v4() is given host order. Zero counts as no
    // address.
    const quint32 be = static_cast<quint32>(ZentrovaMod::AddrToLong(host));
    return be == 0 ? IpAddress() : IpAddress::v4(qFromBigEndian(be));
}

std::optional<ServerEndpoint> endpoint(const QString& text)
{
    g_textsRead.fetch_add(1, std::memory_order_relaxed);
    if (auto quick = canonical(text))
        return quick;   // the masters' form, and the program's own: read without the general rules
    const Entry e = split(ZentrovaMod::TrimSpaces(text));
    const int port = portNumber(e.port);
    const IpAddress a = literal(e.host);
    // The range is checked before the cast to 16 bits, which would turn 65537 into port 1.
    if (a.isNull() || port < 1 || port > 65535)
        return std::nullopt;
    return ServerEndpoint{a, static_cast<quint16>(port)};
}

int portNumber(const QString& portText)
{
    const double v = ZentrovaMod::LeadingNumber(portText);
    // Beyond an int's range the result is 0, which endpoint() and ServerTarget::read() both refuse
    // as a port.
    if (v > 2147483647.0 || v < -2147483648.0)
        return 0;
    return ServerLine::roundHalfEven(v);
}

bool isUnicastTarget(quint32 ip, int port)
{
    if (port <= 0 || port > 65535)
        return false;
    return IpAddress::v4(ip).isUnicastTarget();
}

// The port has 16 bits, so 0 is the only value to rule out.
bool isUnicastTarget(const ServerEndpoint& e) { return e.port != 0 && e.address.isUnicastTarget(); }

std::optional<ServerEndpoint> canonical(const QString& text)
{
    // "a.b.c.d:port" exactly as this program writes it: decimal parts without leading zeros.
    quint32 ip = 0;
    // `part` is 0 to 3 for the address bytes and 4 for the port; `digits` and `value` belong to
    // the current part.
    int part = 0, digits = 0, value = 0;
    // Runs one step past the last character, so that the end closes the port as a separator closes
    // a byte.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();   // the text's end, not a NUL inside it
        const QChar c = atEnd ? QChar() : text[i];
        if (!atEnd && c >= u'0' && c <= u'9') {
            if (digits > 0 && value == 0)
                return std::nullopt;   // a leading zero
            value = value * 10 + (c.unicode() - u'0');
            // Five digits hold any port and keep `value` from overflowing.
            if (++digits > 5)
                return std::nullopt;
            continue;
        }
        const bool port = part == 4;
        if (digits == 0 || (port ? !atEnd : atEnd || c != (part < 3 ? u'.' : u':')))
            return std::nullopt;
        if (port) {
            if (value < 1 || value > 65535 || ip == 0)
                return std::nullopt;
            return ServerEndpoint{IpAddress::v4(ip), static_cast<quint16>(value)};
        }
        if (value > 255)
            return std::nullopt;
        ip = (ip << 8) | quint32(value);
        ++part;
        digits = value = 0;
    }
    return std::nullopt;
}

QString endpointKey(const QString& text) { return ServerTarget::read(text).key; }

}
