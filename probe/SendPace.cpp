#include "SendPace.h"
#include <algorithm>
#include <algorithm>

void SendPace::start(double ceiling, qint64 nowNs, qint64 nowRealNs)
{
    m_ceiling = ceiling;
    m_rate = ceiling;
    m_lossFloor = 0.1;
    m_answersIn.fill(0);
    m_binOf = nowNs / BinNs;
    m_checkPending = false;
    m_linkCeiling = 0;
    changed(nowNs, nowRealNs);
}

void SendPace::setCeiling(double ceiling, bool running)
{
    m_ceiling = ceiling;
    m_rate = std::min(running ? m_rate : ceiling, ceiling);
}

void SendPace::countAnswer(qint64 nowNs, qint64 sentRealNs, qint64 retryOfRealNs)
{
    const qint64 bin = nowNs / BinNs;
    for (qint64 b = std::max(m_binOf + 1, bin - Bins + 1); b <= bin; ++b)
        m_answersIn[size_t(b % Bins)] = 0;
    m_binOf = std::max(m_binOf, bin);
    ++m_answersIn[size_t(bin % Bins)];
    if (sentRealNs < m_changedRealNs)
        return;   // asked at an earlier pace
    ++m_samples;
    if (retryOfRealNs >= m_changedRealNs)
        ++m_recovered;
}

void SendPace::changed(qint64 nowNs, qint64 nowRealNs)
{
    m_changedNs = nowNs;
    m_changedRealNs = nowRealNs;
    m_samples = m_recovered = 0;
}

int SendPace::mostAnswersIn300ms() const
{
    int best = 0;
    for (int start = 0; start + 6 <= Bins; ++start) {
        int sum = 0;
        for (int k = 0; k < 6; ++k)
            sum += m_answersIn[size_t((m_binOf - start - k + Bins * 4) % Bins)];
        best = std::max(best, sum);
    }
    return best;
}

SendPace::Change SendPace::adjust(qint64 nowNs, qint64 nowRealNs, qint64 roundNs)
{
    if (m_checkPending) {
        // After a cut: as much loss at the lower pace means the loss is the world's.
        if (nowNs - m_changedNs < roundNs || m_samples < 40)
            return Change::None;
        m_checkPending = false;
        const double share = double(m_recovered) / m_samples;
        const bool undo = share > m_shareAtCut / 2;
        if (undo) {
            m_rate = m_rateBeforeCut;
            m_lossFloor = std::min(0.9, std::max(m_lossFloor, share * 1.5));
            m_linkCeiling = 0;
        }
        changed(nowNs, nowRealNs);
        return undo ? Change::CutUndone : Change::None;
    }
    if (m_recovered >= 5 && m_recovered > m_lossFloor * m_samples) {
        // What got through: the most answers in any 300 ms of the last 1.6 s.
        m_rateBeforeCut = m_rate;
        m_shareAtCut = double(m_recovered) / m_samples;
        m_linkCeiling = mostAnswersIn300ms() / 0.3;
        m_rate = std::max(MinRate, std::min(m_rate / 2, 0.7 * m_linkCeiling));
        m_checkPending = true;
        m_cutPaceBeganRealNs = m_changedRealNs;
        changed(nowNs, nowRealNs);
        return Change::Cut;
    }
    // Up while nothing is lost, but short of what the link was seen to carry: at its full rate
    // answers queue, and their round trips grow by the queue.
    const double ceiling = m_linkCeiling > 0 ? std::min(m_ceiling, 0.75 * m_linkCeiling) : m_ceiling;
    if (m_recovered == 0 && m_samples >= 20 && nowNs - m_changedNs >= roundNs && m_rate < ceiling) {
        m_rate = std::min(ceiling, m_rate * 1.5);
        changed(nowNs, nowRealNs);
        return Change::Raised;
    }
    return Change::None;
}

void SendTokens::start(qint64 nowNs)
{
    m_queries = m_echoes = 1;
    m_refilledNs = nowNs;
}

void SendTokens::refill(qint64 nowNs, double rate, double echoRate, int series, double mostQueries)
{
    const double elapsed = double(nowNs - m_refilledNs) / 1e9;
    m_refilledNs = nowNs;
    m_queries = std::min(std::max<double>(series, std::min(rate * 0.01, mostQueries)), m_queries + elapsed * rate);
    m_echoes = std::min(std::max<double>(series, echoRate * 0.01), m_echoes + elapsed * echoRate);
}

void SendTokens::takeEchoSeries(int requests)
{
    m_echoes -= requests;
    m_queries -= requests;   // echoes take what the queries leave of the same pace
}

qint64 SendTokens::nsUntilQuery(double rate) const { return qint64((1.0 - m_queries) / rate * 1e9); }

qint64 SendTokens::nsUntilEchoSeries(int requests, double rate, double echoRate) const
{
    return qint64(std::max((requests - m_echoes) / echoRate, (requests - m_queries) / rate) * 1e9);
}
