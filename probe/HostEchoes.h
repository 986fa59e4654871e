#pragma once
#include "net/IpAddress.h"
#include <QHash>
#include <deque>
#include <limits>
#include <vector>

class IcmpEcho;

// The echoes of a refresh, a series an address: a host is pinged once, however many servers it
// runs (or a master says it runs), and its servers share the numbers. A series is queued, posted
// (the pace decides when), answered or lost at its deadline, and then done.
class HostEchoes {
public:
    static constexpr int MaxEchoes = 8;
    struct Series {
        qint64 deadlineNs = 0;
        quint16 sequence[MaxEchoes] = {};
        quint16 times[MaxEchoes] = {};   // the answered echoes' round trips, ms
        quint8 answered = 0;
        quint8 sent = 0;     // posted, each counted to every server of the host
        quint8 posted = 0;   // of those, the ones with a sequence number
        quint8 lost = 0;
        bool done = false;
        int firstServer = -1;   // its servers, each probe's next of its host after it; the address is theirs
        int meanMs() const;     // of the answered; -1: none answered
        int spreadMs() const;   // the same
    };

    void clear();
    void reserve(int hosts);
    // The series a server of this address joins: the one under way, or a new one queued.
    int join(const IpAddress& ip);
    // Asked again: not from this run's earlier echoes, but a series still out is kept.
    void forgetDone(const IpAddress& ip);
    Series& operator[](int h) { return m_series[size_t(h)]; }
    const Series& operator[](int h) const { return m_series[size_t(h)]; }
    bool queued() const { return !m_queue.empty(); }
    int takeQueued();
    // `requests` echoes of series h to `ip`, due by `deadlineNs`; false when none could go (the
    // series is over at once).
    bool post(int h, IcmpEcho& echo, const IpAddress& ip, int requests, int timeoutMs, qint64 deadlineNs);
    // An answer: the series it completes, or -1.
    int answer(quint16 sequence, bool replied, quint32 roundTripMs);
    // A series past its deadline, its echoes still out lost (and forgotten by `echo`); -1: none.
    int expireNext(qint64 nowNs, IcmpEcho& echo);
    qint64 nextDeadline() const;
    // Over: false when it already was.
    bool finish(int h);
    int pending() const { return m_pending; }

private:
    std::vector<Series> m_series;
    QHash<IpAddress, int> m_of;     // the series a new server of that address joins
    QHash<quint16, int> m_byEcho;   // echo sequence to its series
    std::deque<int> m_queue;        // series to post
    std::deque<int> m_due;          // posted series by deadline
    int m_pending = 0;
};
