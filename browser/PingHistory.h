#pragma once
#include "probe/ProbeEngine.h"
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVector>

// Each server's game ping and loss over its last refreshes, kept with the last results: the
// details draw it, and the table marks a server whose ping jumped since the refresh before.
class PingHistory {
public:
    struct Sample {
        qint64 whenMs = 0;   // the result's own time
        int pingMs = -1;     // -1: no answer
        int lossPercent = 0;
        bool operator==(const Sample&) const = default;
    };
    static constexpr int MaxSamples = 20;
    static constexpr int MaxServers = 20000;

    // Adds the refresh's result for its server; results kept from before, still waiting, or
    // already added are passed over.
    void record(const ProbeResult& r);
    QVector<Sample> samples(const QString& address) const { return m_servers.value(address); }
    // The sample before the result's own, from an earlier refresh; none: pingMs -1.
    Sample before(const QString& address, qint64 resultMs) const;
    // Up or down by at least 30 ms and by half of the lower ping: 1 up, -1 down, 0 neither.
    static int jump(int beforeMs, int nowMs);
    int size() const { return int(m_servers.size()); }

    QJsonObject toJson() const;
    static PingHistory fromJson(const QJsonObject& o);
    // The same from the text of that object, a server at a time: no tree of the whole.
    static PingHistory fromJsonText(QByteArrayView text);

private:
    QHash<QString, QVector<Sample>> m_servers;
};
