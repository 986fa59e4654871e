/*
 * Runs up to AtOnce name look-ups side by side and keeps the rest in arrival order. Each look-up
 * has two callbacks, the resolver's answer and a timer, which share one flag; the first to arrive
 * frees the slot, starts queued names and then reports through `m_done`. clear() moves the
 * generation on, which turns the callbacks of earlier look-ups into no-ops.
 */
#include "ServerNameLookups.h"
#include "net/NameLookup.h"
#include <QTimer>
#include <memory>
#include <utility>

ServerNameLookups::ServerNameLookups(QObject* parent, Done done)
    : QObject(parent),
      m_done(std::move(done))
{
}

void ServerNameLookups::ask(int index, quint32 round, const QString& name)
{
    if (m_running < AtOnce)
        lookUp({index, round, name});
    else
        m_queued.push_back({index, round, name});
}

void ServerNameLookups::clear()
{
    ++m_generation;
    m_queued.clear();
    m_running = 0;
}

// The first of the answer and the time limit settles a look-up; the next queued one goes out.
bool ServerNameLookups::settle(quint64 generation, const std::shared_ptr<bool>& answered)
{
    // The generation is tested first: clear() has already zeroed `m_running`, so a late callback
    // from before it must not lower the count again.
    if (generation != m_generation || std::exchange(*answered, true))
        return false;
    --m_running;
    while (m_running < AtOnce && !m_queued.empty()) {
        const Asked next = m_queued.front();
        m_queued.pop_front();
        lookUp(next);
    }
    return true;
}

void ServerNameLookups::lookUp(const Asked& asked)
{
    ++m_running;
    const quint64 generation = m_generation;
    auto answered = std::make_shared<bool>(false);
    const int id = NameLookup::start(asked.name, this, [=, this](const NameLookup::Result& found) {
        if (!settle(generation, answered))
            return;
        // IPv4 where the name has both: a host's IPv6 path is the one more often broken.
        IpAddress ip;
        // The first IPv4 address wins, else the first of the list: v6, v4 a, v4 b gives v4 a.
        for (const IpAddress& a : found.addresses)
            if (ip.isNull() || (a.isV4() && !ip.isV4()))
                ip = a;
        m_done(asked.index, asked.round, ip,
               ip.isNull() ? NameLookup::sentence(QStringLiteral("The name"), asked.name, found) : QString());
    });
    // This timer is not stopped by an answer; it still fires, finds the flag set and returns.
    QTimer::singleShot(WaitMs, this, [=, this] {
        if (!settle(generation, answered))
            return;
        NameLookup::abandon(id);
        m_done(asked.index, asked.round, IpAddress(),
               NameLookup::unanswered(QStringLiteral("The name"), asked.name, WaitMs));
    });
}
