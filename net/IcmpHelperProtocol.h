#pragma once
#include "IpAddress.h"
#include <QByteArray>
#include <QString>
#include <optional>

// The lines the echo service and its privileged helper exchange over a pipe; many requests may be
// under way at once, each answer naming its request:
//   request  "ECHO <id> <address> <ttl 1-255> <timeout-ms 1-10000> <payload as hex, at most 512 bytes>"
//            (the address a.b.c.d or IPv6; no multicast, reserved or "this network" destination)
//   answer   "<id> <replied 0|1> <status> <address> <round trip ms>" (answers come as replies do, not
//            in the order of the requests)
//   refusal  "<id or -> ERR <reason>"
namespace IcmpHelperProtocol {
constexpr int MaxLine = 2048;
constexpr int MaxPayload = 512;
constexpr int MaxTimeoutMs = 10000;
// The helper holds a privilege any user may call on: it sends no faster than ping lets an
// ordinary user (one request each 2 ms), and waits at least this long for any answer.
constexpr int MaxRequestsPerSecond = 500;
constexpr int MinWaitMs = 10;

struct Request {
    quint32 id = 0;
    IpAddress destination;
    int ttl = 0;
    int timeoutMs = 0;
    QByteArray payload;
};
struct Answer {
    quint32 id = 0;
    bool replied = false;
    quint32 status = 0;
    IpAddress from;   // none: nobody answered
    quint32 roundTripMs = 0;
};

QByteArray requestLine(const Request& r);
// The request, or the reason it is refused.
std::optional<Request> parseRequest(const QByteArray& line, QString* why);
QByteArray answerLine(const Answer& a);
std::optional<Answer> parseAnswer(const QByteArray& line);
}
