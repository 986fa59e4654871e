/*
 * Keeps one series of echoes per address, known to callers by its index. join() queues a series,
 * takeQueued() hands it out for post(), and answer() or expireNext() returns the index once it is
 * over. The caller then calls finish(), which marks it done and lowers the pending count.
 */
#include "HostEchoes.h"
#include "net/IcmpEcho.h"
#include <algorithm>

void HostEchoes::reserve(int hosts)
{
    m_series.reserve(size_t(hosts));
    m_of.reserve(hosts);
}

void HostEchoes::clear()
{
    // Given back, not kept for the next refresh: a hundred thousand hosts' worth is megabytes.
    std::vector<Series>().swap(m_series);
    m_of.clear();
    m_byEcho.clear();
    m_queue.clear();
    m_due.clear();
    m_pending = 0;
}

int HostEchoes::join(const IpAddress& ip)
{
    int h = m_of.value(ip, -1);
    if (h < 0) {
        h = static_cast<int>(m_series.size());
        m_series.emplace_back();
        m_of.insert(ip, h);
        m_queue.push_back(h);
        ++m_pending;
    }
    return h;
}

void HostEchoes::forgetDone(const IpAddress& ip)
{
    // Only the address's entry goes; the series keeps its place, so indices held elsewhere stay
    // valid and the next join() starts a new one.
    if (const auto h = m_of.constFind(ip); h != m_of.cend() && m_series[size_t(*h)].done)
        m_of.erase(h);
}

int HostEchoes::takeQueued()
{
    const int h = m_queue.front();
    m_queue.pop_front();
    return h;
}

bool HostEchoes::post(int h, IcmpEcho& echo, const IpAddress& ip, int requests, int timeoutMs, qint64 deadlineNs)
{
    Series& s = m_series[size_t(h)];
    s.deadlineNs = deadlineNs;
    for (int k = 0; k < requests; ++k) {
        // Refused echoes count as sent and lost at once, so answered plus lost can still reach
        // sent. The arrays hold MaxEchoes, which `requests` must not exceed.
        ++s.sent;
        const auto sequence = echo.post(ip, QByteArray(32, 'Z'), 255, timeoutMs);
        if (!sequence) {
            ++s.lost;
            continue;
        }
        s.sequence[s.posted++] = *sequence;
        m_byEcho.insert(*sequence, h);
    }
    if (s.posted == 0)
        return false;
    m_due.push_back(h);
    return true;
}

int HostEchoes::answer(quint16 sequence, bool replied, quint32 roundTripMs)
{
    const int h = m_byEcho.take(sequence);
    if (h < 0 || size_t(h) >= m_series.size())
        return -1;
    Series& s = m_series[size_t(h)];
    if (replied)
        s.times[s.answered++] = static_cast<quint16>(std::min<quint32>(roundTripMs, 65535));
    else
        ++s.lost;   // a router's or the host's error: no echo
    return s.answered + s.lost >= s.sent ? h : -1;
}

int HostEchoes::expireNext(qint64 nowNs, IcmpEcho& echo)
{
    // Only the front is looked at, which relies on series being posted in order of deadline.
    while (!m_due.empty() && m_series[size_t(m_due.front())].deadlineNs <= nowNs) {
        const int h = m_due.front();
        m_due.pop_front();
        Series& s = m_series[size_t(h)];
        // finish() leaves its series in m_due, so those already done are dropped here.
        if (s.done)
            continue;
        // Answered echoes have left m_byEcho, so only those still out are counted lost.
        for (int k = 0; k < s.posted; ++k)
            if (m_byEcho.value(s.sequence[k], -1) == h) {
                echo.forget(s.sequence[k]);
                ++s.lost;
            }
        return h;
    }
    return -1;
}

qint64 HostEchoes::nextDeadline() const
{
    return m_due.empty() ? std::numeric_limits<qint64>::max() : m_series[size_t(m_due.front())].deadlineNs;
}

bool HostEchoes::finish(int h)
{
    Series& s = m_series[size_t(h)];
    if (s.done)
        return false;
    s.done = true;
    --m_pending;
    for (int k = 0; k < s.posted; ++k)
        m_byEcho.remove(s.sequence[k]);
    return true;
}

int HostEchoes::Series::meanMs() const
{
    if (answered == 0)
        return -1;
    qint64 sum = 0;
    for (int k = 0; k < answered; ++k)
        sum += times[k];
    // Adding half the divisor rounds to the nearest: 10 and 11 ms give (21 + 1) / 2 = 11.
    return static_cast<int>((sum + answered / 2) / answered);
}

int HostEchoes::Series::spreadMs() const
{
    if (answered == 0)
        return -1;
    // Times of 12, 30 and 18 ms give 18; a single answer gives 0.
    const auto [lo, hi] = std::minmax_element(times, times + answered);
    return *hi - *lo;
}
