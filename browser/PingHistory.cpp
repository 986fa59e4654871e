/*
 * Keeps a short run of samples for each server address and tells what the ping was before a given
 * result. record() adds to it, toJson() writes it as an object of address to sample arrays, and
 * the two readers rebuild it through samplesFrom(). Samples stand in rising order of whenMs, which
 * before() and the repeat check in record() rely on.
 */
#include "PingHistory.h"
#include "state/JsonSpans.h"
#include <QJsonDocument>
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
        // At the limit a new server is not taken in, while known ones go on collecting samples.
        if (m_servers.size() >= MaxServers)
            return;
        at = m_servers.insert(address, {});
    }
    // A time no later than the last sample's means the result is already in or is older, so
    // recording the same rows twice adds nothing.
    if (!at->isEmpty() && at->last().whenMs >= r.resultMs)
        return;
    // loss() is a fraction: 0.25 is kept as 25. With nothing sent the loss counts as 100.
    at->append({r.resultMs, answered ? r.gamePingMs : -1, r.sent > 0 ? qRound(r.loss() * 100) : 100});
    if (at->size() > MaxSamples)
        at->remove(0, at->size() - MaxSamples);
}

PingHistory::Sample PingHistory::before(const QString& address, qint64 resultMs) const
{
    const auto at = m_servers.constFind(address);
    if (at == m_servers.constEnd())
        return {};
    // Searched from the newest back: with samples at 1000, 2000 and 3000, a result of 3000 gets
    // the one at 2000.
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
    // Both limits must be met: 40 to 70 is a change of 30, and 60 is not below 40, so 1; 100 to
    // 140 gives 80, below 100, so 0.
    if (std::abs(delta) < 30 || std::abs(delta) * 2 < std::min(beforeMs, nowMs))
        return 0;
    return delta > 0 ? 1 : -1;
}

QJsonObject PingHistory::toJson() const
{
    QJsonObject out;
    for (auto it = m_servers.constBegin(); it != m_servers.constEnd(); ++it) {
        QJsonArray samples;
        for (const Sample& s : *it)
            samples.append(QJsonArray{double(s.whenMs), s.pingMs, s.lossPercent});
        out.insert(it.key(), samples);
    }
    return out;
}

namespace {
QVector<PingHistory::Sample> samplesFrom(const QJsonArray& array)
{
    QVector<PingHistory::Sample> samples;
    for (const QJsonValue v : array) {
        const QJsonArray s = v.toArray();
        // Values are forced into range, and a missing ping reads as -1, no answer.
        const PingHistory::Sample sample{JsonSpans::timeMs(s.at(0).toDouble()),
                                         std::clamp(s.at(1).toInt(-1), -1, 60000), std::clamp(s.at(2).toInt(), 0, 100)};
        if (sample.whenMs <= 0 || (!samples.isEmpty() && samples.last().whenMs >= sample.whenMs))
            continue;   // out of order: not a sample this program wrote
        samples.append(sample);
    }
    if (samples.size() > PingHistory::MaxSamples)
        samples.remove(0, samples.size() - PingHistory::MaxSamples);
    return samples;
}
}

PingHistory PingHistory::fromJson(const QJsonObject& o)
{
    PingHistory h;
    for (auto it = o.constBegin(); it != o.constEnd() && h.m_servers.size() < MaxServers; ++it) {
        const QVector<Sample> samples = samplesFrom(it.value().toArray());
        if (!samples.isEmpty() && it.key().size() < 100)
            h.m_servers.insert(it.key(), samples);
    }
    return h;
}

PingHistory PingHistory::fromJsonText(QByteArrayView text)
{
    PingHistory h;
    JsonSpans::members(text, [&h](const QString& key, QByteArrayView value) {
        if (h.m_servers.size() >= MaxServers)
            return false;
        // A server's samples are a few hundred bytes; anything far longer is none of ours.
        if (key.size() >= 100 || value.size() > 64 * 1024)
            return true;
        const QVector<Sample> samples = samplesFrom(QJsonDocument::fromJson(value.toByteArray()).array());
        if (!samples.isEmpty())
            h.m_servers.insert(key, samples);
        return true;
    });
    return h;
}
