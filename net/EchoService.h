#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// IP status numbers an echo request reports.
namespace IpStatus {
constexpr quint32 Success = 0;
constexpr quint32 DestNetUnreachable = 11002;
constexpr quint32 DestHostUnreachable = 11003;
constexpr quint32 DestProtocolUnreachable = 11004;
constexpr quint32 DestPortUnreachable = 11005;
constexpr quint32 NoResources = 11006;   // the send queue is full for now: try again shortly
constexpr quint32 TimedOut = 11010;
constexpr quint32 TtlExpiredTransit = 11013;
constexpr quint32 GeneralFailure = 11050;
}

struct EchoReply {
    bool replied = false;   // an answer came: from the destination, or from a router on the way
    qint32 address = 0;     // who answered, as an address value (network byte order)
    quint32 status = IpStatus::TimedOut;
    quint32 roundTripMs = 0;
};

// The echo operation: open, any number of single requests, close.
class EchoService {
public:
    virtual ~EchoService() = default;
    virtual void open() = 0;
    // One request to `destination` (an address value). While it waits, pending events run.
    virtual EchoReply send(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs) = 0;
    virtual void close() = 0;
};

// A handle of its own for each run that pings: a run that closes its handle never closes
// another run's. The real service unless a test puts another in its place.
std::unique_ptr<EchoService> newEchoService();
void setEchoService(EchoService* service);   // nullptr restores the real one

// Up to `requests` echoes to one destination, stopping at the first that gets no reply: how many
// were answered, their average round trip, and the last reply. `beforeEach` runs before each.
struct EchoSeries {
    int answered = 0;
    double averageMs = 0.0;
    EchoReply last;
};
EchoSeries echoSeries(EchoService& echo, qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs,
                      int requests, const std::function<void()>& beforeEach = {});

// Turns the number read from a time-to-live box into the byte sent: out-of-range values go
// to the nearest of 1 and 255.
quint8 clampTtl(double value);
