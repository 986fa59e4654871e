#pragma once
#include "CutPaceSpans.h"
#include "ServerProbe.h"
#include <deque>
#include <optional>
#include <vector>

// Servers answered at a pace later cut for loss: their answers may have queued behind our own
// burst, so each is asked once more at the lower pace and the smaller round trip kept.
class Retimes {
public:
    CutPaceSpans& spans() { return m_spans; }
    const CutPaceSpans& spans() const { return m_spans; }
    // Queued for a retime, unless it is already or has no attempt left.
    void queue(int index, ServerProbe& p);
    // Every server whose answer came to a query sent inside a span.
    void queueWhatQueued(std::vector<ServerProbe>& probes);
    // The next to ask, or -1.
    int takeNext(const std::vector<ServerProbe>& probes);
    bool queued() const { return !m_queue.empty(); }
    // Its retime answered or timed out, or it was asked afresh.
    void end(ServerProbe& p);
    int pending() const { return m_pending; }
    // A datagram `m` to a retime's attempt: the smaller round trip kept in `gamePingMs`, and
    // whether it was smaller; none when it is no status answer.
    static std::optional<bool> answer(int& gamePingMs, const ServerProbe& p, int attempt, struct SocketMessage& m);
    void clear();

private:
    CutPaceSpans m_spans;
    std::deque<int> m_queue;
    int m_pending = 0;
};
