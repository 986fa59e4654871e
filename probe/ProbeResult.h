#pragma once
#include "StatusReply.h"
#include "serverlist/ServerEndpoint.h"
#include <QSharedData>
#include <QString>

// One probed server of a concurrent refresh.
struct ProbeResult {
    // Duplicate: a name that turned out to be a server the refresh already asks (sameAs).
    enum class State : quint8 { Queued, Probing, Answered, Down, BadAddress, Duplicate };
    // In an order that wastes no room: the engine, the table and the last refresh each keep one
    // a server, a hundred thousand at the cap.
    QString addressText;   // as listed
    QString key;           // the server however it is listed ("1.2.3.4" and "1.2.3.4:27910" are one)
    IpAddress ip;          // none until known
    quint16 port = 0;
    ServerEndpoint endpoint() const { return {ip, port}; }
    State state = State::Queued;
    bool stale = false;    // kept from an earlier refresh: its source could not be asked this time
    int sameAs = -1;       // a Duplicate's result index
    qint64 resultMs = 0;   // when the result came (ms since the epoch)
    // A server down now whose texts are its last answer's: when that answer came (0: none kept).
    qint64 seenMs = 0;

    int gamePingMs = -1;   // round trip of the first answered query attempt
    int icmpMs = -1;       // mean of the answered echoes; -1: none answered, or no echo way
    int jitterMs = -1;     // spread of the answered echo times
    int sent = 0;          // query attempts and echoes sent
    int lost = 0;          // of those, not answered in time
    qint16 queryAttempts = 0;
    bool refused = false;   // down: its host said no server listens on that port

    // The texts beside the numbers, shared by copies and absent until there are some: most rows
    // of a refresh from masters never answer, and the engine, the table and the last refresh's
    // rows each keep a copy.
    struct Texts : QSharedData {
        StatusReply::Summary summary;
        StatusReply::Parsed reply;
        QString problem;   // why a BadAddress row has no server behind it, in words
    };
    const StatusReply::Summary& summary() const { return texts_().summary; }
    const StatusReply::Parsed& reply() const { return texts_().reply; }
    const QString& problem() const { return texts_().problem; }
    Texts& texts();   // for whoever fills them in
    void shareTexts(const ProbeResult& from) { m_texts = from.m_texts; }

    double loss() const { return sent > 0 ? double(lost) / sent : 0.0; }
    // Queued for the server a source named (its address, or the name still to look up).
    static ProbeResult of(const struct ServerTarget& target);
    // Asked again: queued, its numbers gone; `echoes` false keeps its echo times.
    void askAgain(bool echoes);
    // Its host's echo series is done: what was sent and lost, the mean time and the spread.
    void takeEchoes(int sentEchoes, int lostEchoes, int meanMs, int spreadMs);
    QString address() const;   // "a.b.c.d:port" or "[IPv6]:port", or the listed text while it is not known

private:
    const Texts& texts_() const;
    QSharedDataPointer<Texts> m_texts;
};
