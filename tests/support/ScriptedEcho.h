#pragma once
#include "net/EchoService.h"
#include <QList>

// An echo service that answers from a script: exact round-trip times, statuses and repliers.
class ScriptedEcho : public EchoService {
public:
    struct Request {
        qint32 destination;
        quint8 ttl;
        int timeoutMs;
        QByteArray payload;
    };
    ScriptedEcho();
    ~ScriptedEcho() override;

    void open() override { ++opens; }
    EchoReply send(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs) override;
    void close() override { ++closes; }

    // Replies in order; when the script runs out, `fallback` answers (by default: from the destination, 1 ms).
    QList<EchoReply> replies;
    std::function<EchoReply(const Request&)> fallback;
    QList<Request> requests;
    // When set, each request takes its time as a real one would: its round trip, or the whole
    // time-out when nothing answers, waiting in the event loop.
    bool takesTime = false;
    int opens = 0;
    int closes = 0;
};
