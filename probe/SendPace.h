#pragma once
#include <QtGlobal>
#include <array>

// The pace a refresh sends its first queries at, adapted to what comes back. Given the times, it
// reads no clock of its own, so a test drives it with a fake one.
//
// An answer to a retry, where the attempt before it went out since the pace last changed, says
// that attempt was lost at this pace; one to an attempt sent since then with no such loss says
// the pace holds. Losses of our own burst lower the pace to what the link delivered; a pace that
// holds for a whole retry round rises, up to the ceiling and short of what the link was seen to
// carry. A world that loses as much at the lower pace is not our burst: the pace goes back, and
// that share of loss is taken as the world's from then on.
//
// Two clocks: `nowNs` is the steady clock the pace's own waits are measured on; sends are stamped
// on the real clock (`realNs`), the kernel's, so which pace an answer's attempt went out at is
// told on that one.
// The two token buckets sends draw on: queries at the pace, echo series at theirs (the pace, or
// the ping helper's own), filled by the time passed and capped, so that a timer late behind a
// paint sends a small burst, not the time it lost (the answers of a burst arrive together and
// queue behind each other: 160 at once read up to 10 ms slow).
class SendTokens {
public:
    void start(qint64 nowNs);
    // `series`: echoes a host's series takes; `mostQueries`: the burst's ceiling.
    void refill(qint64 nowNs, double rate, double echoRate, int series, double mostQueries);
    bool query() const { return m_queries >= 1; }
    bool echoSeries(int requests) const { return m_echoes >= requests && m_queries >= requests; }
    void takeQuery() { m_queries -= 1; }
    void takeEchoSeries(int requests);
    // How long until the next query, or a series of `requests` echoes, may go.
    qint64 nsUntilQuery(double rate) const;
    qint64 nsUntilEchoSeries(int requests, double rate, double echoRate) const;

private:
    double m_queries = 0;
    double m_echoes = 0;
    qint64 m_refilledNs = 0;
};

class SendPace {
public:
    static constexpr double MinRate = 200;   // queries a second; the pace never goes below
    enum class Change { None, Cut, CutUndone, Raised };

    // A refresh begins at the ceiling: what one link could carry says little about the next.
    void start(double ceiling, qint64 nowNs, qint64 nowRealNs);
    // A new ceiling: the pace under way is kept where it is lower.
    void setCeiling(double ceiling, bool running);
    double rate() const { return m_rate; }

    // An answer came at `nowNs` to an attempt sent at `sentRealNs`; `retryOfRealNs` is when the
    // attempt before it was sent (-1: it was the first).
    void countAnswer(qint64 nowNs, qint64 sentRealNs, qint64 retryOfRealNs);
    // Looks at the answers since the pace last changed; `roundNs` is one retry round.
    Change adjust(qint64 nowNs, qint64 nowRealNs, qint64 roundNs);
    // After a Cut: when the pace that was cut began, on the real clock.
    qint64 cutPaceBeganRealNs() const { return m_cutPaceBeganRealNs; }

private:
    void changed(qint64 nowNs, qint64 nowRealNs);
    int mostAnswersIn300ms() const;

    double m_ceiling = 16000;
    double m_rate = 16000;
    static constexpr qint64 BinNs = 50'000'000;   // the answer counts' bins
    static constexpr int Bins = 32;               // the last 1.6 s of answers
    std::array<int, Bins> m_answersIn{};
    qint64 m_binOf = 0;            // the latest answer's bin, in bins since the clock's start
    qint64 m_changedNs = 0;        // when the pace last changed
    qint64 m_changedRealNs = 0;    // the same, on the real clock
    int m_samples = 0;             // answers to attempts sent since then
    int m_recovered = 0;           // of those, retries whose attempt before was lost since then
    double m_lossFloor = 0.1;      // a share of retried answers that is the world's, not our burst's
    bool m_checkPending = false;   // after a cut: whether the cut helped is still to be seen
    double m_rateBeforeCut = 0;
    double m_linkCeiling = 0;   // answers a second the link delivered when our burst overfilled it; 0: not known
    double m_shareAtCut = 0;
    qint64 m_cutPaceBeganRealNs = 0;
};
