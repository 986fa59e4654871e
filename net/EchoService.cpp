/*
 * Hands out echo handles, averages the round trips of a series of requests, and turns a number
 * into a time-to-live byte. The service set when a handle is created decides whether it forwards
 * there or is an IcmpEcho; later changes don't affect it. Callers open the handle before
 * echoSeries(), which doesn't.
 */
#include "EchoService.h"
#include "IcmpEcho.h"
#include <cmath>

namespace {
// Not owned: it must outlive each SharedEcho built on it, whose destructor may still close it.
EchoService* g_current = nullptr;
}

namespace {
// A test's service behind a handle of its own: like the real one, a closed handle fails.
class SharedEcho : public EchoService {
public:
    explicit SharedEcho(EchoService& to)
        : m_to(to)
    {
    }
    ~SharedEcho() override { SharedEcho::close(); }
    void open() override
    {
        // Repeated opens pass through once, matching the single close.
        if (!m_open)
            m_to.open();
        m_open = true;
    }
    EchoReply send(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs) override
    {
        if (!m_open) {
            EchoReply r;
            r.status = IpStatus::GeneralFailure;
            return r;
        }
        return m_to.send(destination, payload, ttl, timeoutMs);
    }
    void close() override
    {
        if (m_open)
            m_to.close();
        m_open = false;
    }

private:
    EchoService& m_to;
    bool m_open = false;
};
}

std::unique_ptr<EchoService> newEchoService()
{
    if (g_current)
        return std::make_unique<SharedEcho>(*g_current);
    return std::make_unique<IcmpEcho>();
}

void setEchoService(EchoService* service) { g_current = service; }

EchoSeries echoSeries(EchoService& echo, qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs,
                      int requests, const std::function<void()>& beforeEach)
{
    EchoSeries out;
    qint64 total = 0;
    for (int k = 0; k < requests; ++k) {
        if (beforeEach)
            beforeEach();
        out.last = echo.send(destination, payload, ttl, timeoutMs);
        // Replies of 10 and 20 ms, then a time-out, give answered 2, averageMs 15 and the time-out
        // in last.
        if (!out.last.replied)
            break;
        ++out.answered;
        total += out.last.roundTripMs;
    }
    if (out.answered > 0)
        out.averageMs = static_cast<double>(total) / out.answered;
    return out;
}

quint8 clampTtl(double value)
{
    const double r = std::nearbyint(value);
    // Negated so that NaN, which fails every comparison, also becomes 1.
    if (!(r >= 1.0))
        return 1;
    if (r > 255.0)
        return 255;
    return static_cast<quint8>(r);
}
