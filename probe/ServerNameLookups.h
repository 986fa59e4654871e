#pragma once
#include "net/IpAddress.h"
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

// The names of a refresh looked up without blocking: a few at once, each for a bounded time, so
// a name service that never answers costs each name that and not the resolver's ten seconds.
class ServerNameLookups : public QObject {
public:
    static constexpr int AtOnce = 32;
    static constexpr int WaitMs = 3000;
    // The name's address (IPv4 where it has both), or none and why, in words.
    using Done = std::function<void(int index, quint32 round, const IpAddress& ip, const QString& problem)>;
    ServerNameLookups(QObject* parent, Done done);

    // Looks `name` up for this round of result `index`; queued when AtOnce are out.
    void ask(int index, quint32 round, const QString& name);
    // Drops what is queued and what is out: answers that come later are not told.
    void clear();

private:
    struct Asked {
        int index;
        quint32 round;
        QString name;
    };
    void lookUp(const Asked& asked);
    bool settle(quint64 generation, const std::shared_ptr<bool>& answered);
    Done m_done;
    std::deque<Asked> m_queued;
    int m_running = 0;
    quint64 m_generation = 0;
};
