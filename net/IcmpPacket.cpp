/*
 * Builds IPv4 echo requests and reads ICMP and ICMPv6 messages back into the identifier and
 * sequence of the echo they concern. Bytes go through a parse function first, then answers() or
 * answers6() decides whether the result belongs to a given request, and statusFor() or
 * statusFor6() turns its type and code into a status. Both families share parseMessage() and
 * differ only in their type numbers and in how they find the quoted request. Nothing is stored, so
 * the caller keeps track of its requests.
 */
#include "IcmpPacket.h"
#include "EchoService.h"
#include <cerrno>

namespace IcmpPacket {

namespace {
constexpr quint8 EchoReplyType = 0;
constexpr quint8 UnreachableType = 3;
constexpr quint8 EchoRequestType = 8;
constexpr quint8 TimeExceededType = 11;

// The caller must have checked that at + 1 is inside the array. The casts to quint8 stop bytes
// from 0x80 up being sign-extended where char is signed.
quint16 be16(const QByteArray& b, int at)
{
    return static_cast<quint16>((static_cast<quint8>(b[at]) << 8) | static_cast<quint8>(b[at + 1]));
}
}

// The Internet checksum: the ones' complement of the ones' complement sum of big-endian 16-bit
// words. For the bytes 08 00 00 00 00 01 00 01 the sum is 0x0802 and the result 0xF7FD.
quint16 checksum(const QByteArray& bytes)
{
    quint32 sum = 0;
    const int n = bytes.size();
    for (int i = 0; i + 1 < n; i += 2)
        sum += be16(bytes, i);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (n % 2)
        sum += static_cast<quint32>(static_cast<quint8>(bytes[n - 1])) << 8;
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<quint16>(~sum);
}

QByteArray echoRequest(quint16 identifier, quint16 sequence, const QByteArray& payload)
{
    QByteArray p(8, '\0');
    p[0] = static_cast<char>(EchoRequestType);
    p[4] = static_cast<char>(identifier >> 8);
    p[5] = static_cast<char>(identifier & 0xFF);
    p[6] = static_cast<char>(sequence >> 8);
    p[7] = static_cast<char>(sequence & 0xFF);
    p += payload;
    // The checksum covers the payload too and must be taken while its own field, bytes 2 and 3, is
    // still zero.
    const quint16 sum = checksum(p);
    p[2] = static_cast<char>(sum >> 8);
    p[3] = static_cast<char>(sum & 0xFF);
    return p;
}

namespace {
// What ICMP and ICMPv6 share: a reply's identifier and sequence, or an error's, read from the
// request it quotes; `quotedEcho` gives where the quoted echo header starts (-1: none of ours).
template <typename QuotedEcho>
std::optional<Parsed> parseMessage(const QByteArray& m, quint8 replyType, quint8 errorA, quint8 errorB,
                                   QuotedEcho quotedEcho)
{
    if (m.size() < 8)
        return std::nullopt;
    Parsed out;
    out.type = static_cast<quint8>(m[0]);
    out.code = static_cast<quint8>(m[1]);
    if (out.type == replyType) {
        out.identifier = be16(m, 4);
        out.sequence = be16(m, 6);
        return out;
    }
    if (out.type != errorA && out.type != errorB)
        return std::nullopt;
    // The quoted packet starts after the error's own 8-byte header.
    const QByteArray quoted = m.mid(8);
    const int at = quotedEcho(quoted);
    if (at < 0)
        return std::nullopt;
    // Reads up to at + 7 without a check, so `quotedEcho` may return an offset only if 8 bytes
    // follow it.
    out.identifier = be16(quoted, at + 4);
    out.sequence = be16(quoted, at + 6);
    return out;
}
}

std::optional<Parsed> parseIcmp(const QByteArray& m)
{
    // The error quotes the IP header of our request and at least 8 bytes of its ICMP part.
    return parseMessage(m, EchoReplyType, TimeExceededType, UnreachableType, [](const QByteArray& quoted) {
        if (quoted.size() < 20)
            return -1;
        // The low four bits give the header length in 32-bit words: 0x45 means version 4 and 5 * 4
        // = 20 bytes. Options make it longer, so the ICMP part is found by this length.
        const int ihl = (static_cast<quint8>(quoted[0]) & 0x0F) * 4;
        if ((static_cast<quint8>(quoted[0]) >> 4) != 4 || ihl < 20 || quoted.size() < ihl + 8)
            return -1;
        const bool icmp = static_cast<quint8>(quoted[9]) == 1;   // the quoted packet must be ICMP
        return icmp && static_cast<quint8>(quoted[ihl]) == EchoRequestType ? ihl : -1;
    });
}

std::optional<Parsed> parseIpPacket(const QByteArray& packet)
{
    if (packet.size() < 20)
        return std::nullopt;
    const int ihl = (static_cast<quint8>(packet[0]) & 0x0F) * 4;
    if ((static_cast<quint8>(packet[0]) >> 4) != 4 || ihl < 20 || packet.size() < ihl + 8)
        return std::nullopt;
    if (static_cast<quint8>(packet[9]) != 1)
        return std::nullopt;
    // parseIcmp() sees no IP header and leaves `source` at 0. It is filled in below, because
    // answers() compares it for echo replies.
    auto parsed = parseIcmp(packet.mid(ihl));
    if (!parsed)
        return std::nullopt;
    quint32 src = 0;
    for (int k = 0; k < 4; ++k)
        src |= static_cast<quint32>(static_cast<quint8>(packet[12 + k])) << (8 * k);
    parsed->source = src;
    return parsed;
}

std::optional<Parsed> parseIcmp6(const QByteArray& m)
{
    constexpr quint8 Unreachable6 = 1, TimeExceeded6 = 3, NextHeaderIcmp6 = 58;
    // The error quotes our request's IPv6 header (40 bytes) and the start of its ICMPv6 part.
    return parseMessage(m, Echo6ReplyType, TimeExceeded6, Unreachable6, [](const QByteArray& quoted) {
        // 48 is the fixed 40-byte IPv6 header plus the 8-byte echo header. The ICMPv6 part must
        // follow directly: a quoted packet with an extension header has another next-header value
        // and is ignored.
        const bool ours = quoted.size() >= 48 && (static_cast<quint8>(quoted[0]) >> 4) == 6
            && static_cast<quint8>(quoted[6]) == NextHeaderIcmp6 && static_cast<quint8>(quoted[40]) == Echo6RequestType;
        return ours ? 40 : -1;
    });
}

quint32 statusFor6(quint8 type, quint8 code)
{
    switch (type) {
    case Echo6ReplyType: return IpStatus::Success;
    case 3: return IpStatus::TtlExpiredTransit;
    case 1:
        switch (code) {
        case 0: return IpStatus::DestNetUnreachable;   // no route
        case 4: return IpStatus::DestPortUnreachable;
        default: return IpStatus::DestHostUnreachable;
        }
    default: return IpStatus::GeneralFailure;
    }
}

bool answers6(const Parsed& p, quint16 identifier, quint16 sequence, bool fromDestination, bool checkIdentifier)
{
    if (p.sequence != sequence || (checkIdentifier && p.identifier != identifier))
        return false;
    // An error may come from a router on the way, so the sender matters only for a reply. It comes
    // as a flag because Parsed::source has room for an IPv4 address only.
    return p.type != Echo6ReplyType || fromDestination;
}

quint32 statusForSendError(int error)
{
    switch (error) {
    case ENETUNREACH: return IpStatus::DestNetUnreachable;
    case EHOSTUNREACH: return IpStatus::DestHostUnreachable;
    default: return IpStatus::GeneralFailure;
    }
}

bool answers(const Parsed& p, quint16 identifier, quint16 sequence, quint32 destination, bool checkIdentifier)
{
    if (p.sequence != sequence || (checkIdentifier && p.identifier != identifier))
        return false;
    return p.type != EchoReplyType || p.source == destination;   // a reply must come from where we sent
}

quint32 statusFor(quint8 type, quint8 code)
{
    if (type == EchoReplyType)
        return IpStatus::Success;
    if (type == TimeExceededType)
        return IpStatus::TtlExpiredTransit;
    if (type == UnreachableType) {
        // Codes 0, 6, 9 and 11 concern the whole network. Codes not listed, such as 1 (host
        // unreachable), fall to the host status.
        switch (code) {
        case 0:
        case 6:
        case 9:
        case 11: return IpStatus::DestNetUnreachable;
        case 2: return IpStatus::DestProtocolUnreachable;
        case 3: return IpStatus::DestPortUnreachable;
        default: return IpStatus::DestHostUnreachable;
        }
    }
    return IpStatus::GeneralFailure;
}

}
