/*
 * Keeps a bounded run of ping samples for each server address and carries it to and from JSON.
 * Times rise strictly within a run: record() and fromJson() both refuse a sample that is not newer
 * than the last, and before() relies on that order when it searches from the end.
 */
#include "PingHistory.h"
#include <QJsonArray>
#include <cmath>

void PingHistory::record(const ProbeResult& r)
{
    const bool answered = r.state == ProbeResult::State::Answered;
    if (r.stale || r.ip.isNull() || r.resultMs <= 0 || !(answered || r.state == ProbeResult::State::Down))
        return;
    const QString address = r.address();
    auto at = m_servers.find(address);
    if (at == m_servers.end()) {
        // At the limit a new address is dropped, while servers already known keep gathering
        // samples.
        if (m_servers.size() >= MaxServers)
            return;
        at = m_servers.insert(address, {});
    }
    // An equal time is refused too, so recording the same result twice adds one sample.
    if (!at->isEmpty() && at->last().whenMs >= r.resultMs)
        return;
    at->append({r.resultMs, answered ? r.gamePingMs : -1, r.sent > 0 ? qRound(r.loss() * 100) : 100});
    if (at->size() > MaxSamples)
        at->remove(0, at->size() - MaxSamples);
}

PingHistory::Sample PingHistory::before(const QString& address, qint64 resultMs) const
{
    const auto at = m_servers.constFind(address);
    if (at == m_servers.constEnd())
        return {};
    for (auto s = at->crbegin(); s != at->crend(); ++s)
        if (s->whenMs < resultMs)
            return *s;
    return {};
}

int PingHistory::jump(int beforeMs, int nowMs)
{
    if (beforeMs < 0 || nowMs < 0)
        return 0;
    const int delta = nowMs - beforeMs;
    // 100 to 140 is no jump, as twice 40 is below 100; 100 to 150 is one, and so is 60 to 30,
    // downwards.
    if (std::abs(delta) < 30 || std::abs(delta) * 2 < std::min(beforeMs, nowMs))
        return 0;
    return delta > 0 ? 1 : -1;
}

QJsonObject PingHistory::toJson() const
{
    QJsonObject out;
    for (auto it = m_servers.constBegin(); it != m_servers.constEnd(); ++it) {
        QJsonArray samples;
        // fromJson() reads these three by position, so their order is part of the format.
        for (const Sample& s : *it)
            samples.append(QJsonArray{double(s.whenMs), s.pingMs, s.lossPercent});
        out.insert(it.key(), samples);
    }
    return out;
}

PingHistory PingHistory::fromJson(const QJsonObject& o)
{
    PingHistory h;
    for (auto it = o.constBegin(); it != o.constEnd() && h.m_servers.size() < MaxServers; ++it) {
        QVector<Sample> samples;
        for (const QJsonValue v : it.value().toArray()) {
            const QJsonArray s = v.toArray();
            // A missing ping reads as -1, no answer; values out of range are clamped rather than
            // dropped.
            const Sample sample{qint64(s.at(0).toDouble()), std::clamp(s.at(1).toInt(-1), -1, 60000),
                                std::clamp(s.at(2).toInt(), 0, 100)};
            if (sample.whenMs <= 0 || (!samples.isEmpty() && samples.last().whenMs >= sample.whenMs))
                continue;   // out of order: not a sample this program wrote
            samples.append(sample);
        }
        // Cuts from the front, so the newest samples stay.
        if (samples.size() > MaxSamples)
            samples.remove(0, samples.size() - MaxSamples);
        if (!samples.isEmpty() && it.key().size() < 100)
            h.m_servers.insert(it.key(), samples);
    }
    return h;
}
