/*
 * Picks the servers whose answered query went out inside a recorded span and hands out their
 * indexes, first in first out, for another query. Each probe's own `retime` mark decides; the
 * deque only keeps the order, so an entry whose mark was ended stays until takeNext() reaches and
 * drops it. The pending count runs from queue() to end(), so it still includes servers already
 * taken.
 */
#include "Retimes.h"
#include "StatusReply.h"
#include "net/SocketMessage.h"
#include <algorithm>

void Retimes::queue(int index, ServerProbe& p)
{
    if (p.retime != ServerProbe::NoRetime || p.attemptsSent >= ServerProbe::MaxAttempts)
        return;
    p.retime = ServerProbe::RetimeQueued;
    m_queue.push_back(index);
    ++m_pending;
}

void Retimes::queueWhatQueued(std::vector<ServerProbe>& probes)
{
    if (m_spans.empty())
        return;
    for (size_t index = 0; index < probes.size(); ++index) {
        ServerProbe& p = probes[index];
        if (p.statusDone && p.answeredAttempt >= 0 && m_spans.covers(p.sentRealNs(p.answeredAttempt)))
            queue(int(index), p);
    }
}

int Retimes::takeNext(const std::vector<ServerProbe>& probes)
{
    while (!m_queue.empty()) {
        const int index = m_queue.front();
        m_queue.pop_front();
        if (probes[size_t(index)].retime == ServerProbe::RetimeQueued)
            return index;   // not asked afresh since
    }
    return -1;
}

void Retimes::end(ServerProbe& p)
{
    // Reading and resetting the mark in one step makes a second end() harmless: the count drops
    // once for each queue().
    if (std::exchange(p.retime, ServerProbe::NoRetime) != ServerProbe::NoRetime)
        --m_pending;
}

std::optional<bool> Retimes::answer(int& gamePingMs, const ServerProbe& p, int attempt, SocketMessage& m)
{
    if (!StatusReply::isStatusReply(m.bytes()))
        return std::nullopt;
    // Whole milliseconds, rounded down: 12.9 ms gives 12, and a receive stamp before the send
    // gives 0.
    const int ms = static_cast<int>(std::max<qint64>(0, m.receivedNs() - p.sentRealNs(attempt)) / 1000000);
    const bool better = ms < gamePingMs;
    gamePingMs = std::min(gamePingMs, ms);
    return better;
}

void Retimes::clear()
{
    m_spans.clear();
    m_queue.clear();
    m_pending = 0;
}
