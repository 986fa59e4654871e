#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <optional>

// Building and reading ICMP packets as pure functions over bytes.
namespace IcmpPacket {

quint16 checksum(const QByteArray& bytes);
QByteArray echoRequest(quint16 identifier, quint16 sequence, const QByteArray& payload);

struct Parsed {
    quint8 type = 0;
    quint8 code = 0;
    quint16 identifier = 0;   // of our echo: the reply's own, or the one quoted in an error
    quint16 sequence = 0;
    quint32 source = 0;   // who sent it, network byte order as read from the header
};

// A whole IPv4 packet as a raw socket delivers it. Gives echo replies, and time-exceeded or
// unreachable errors that quote an echo request (the quoted identifier and sequence).
std::optional<Parsed> parseIpPacket(const QByteArray& packet);
// An ICMP message without IP header, as the datagram socket delivers it.
std::optional<Parsed> parseIcmp(const QByteArray& message);

// An ICMPv6 message (both kinds of socket deliver it without the IPv6 header): echo replies, and
// time-exceeded or unreachable errors that quote an echo request.
std::optional<Parsed> parseIcmp6(const QByteArray& message);
constexpr quint8 Echo6RequestType = 128;
constexpr quint8 Echo6ReplyType = 129;
quint32 statusFor6(quint8 type, quint8 code);
// As answers(), for ICMPv6: `fromDestination` whether the sender is where the request went.
bool answers6(const Parsed& p, quint16 identifier, quint16 sequence, bool fromDestination, bool checkIdentifier);

// Status number for an ICMP error type and code.
quint32 statusFor(quint8 type, quint8 code);
// Status number for a send that the system refused (its errno).
quint32 statusForSendError(int error);
// True when `p` answers our request `sequence` to `destination`: an echo reply from there, or a
// router's or host's error quoting it. The identifier counts where the socket does not sort by
// it itself (raw sockets).
bool answers(const Parsed& p, quint16 identifier, quint16 sequence, quint32 destination, bool checkIdentifier);
}
