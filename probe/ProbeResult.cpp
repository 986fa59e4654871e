/*
 * Builds and updates one result row: made from a listed target, reset for another query, then
 * given its host's echo numbers.
 */
#include "ProbeResult.h"
#include "serverlist/ServerTarget.h"

ProbeResult ProbeResult::of(const ServerTarget& target)
{
    ProbeResult r;
    r.addressText = target.listedAs;
    r.key = target.key;
    r.port = target.port;
    if (target.isAddress())
        r.ip = target.endpoint.address;
    return r;
}

ProbeResult::Texts& ProbeResult::texts()
{
    if (!m_texts)
        m_texts = new Texts;
    return *m_texts;   // detached
}

const ProbeResult::Texts& ProbeResult::texts_() const
{
    static const Texts none;
    return m_texts ? *m_texts : none;
}

void ProbeResult::askAgain(bool echoes)
{
    state = State::Queued;
    refused = false;
    gamePingMs = -1;
    // Zeroed even when echo times are kept, so loss() covers the new round alone.
    sent = lost = queryAttempts = 0;
    if (echoes)
        icmpMs = jitterMs = -1;
}

void ProbeResult::takeEchoes(int sentEchoes, int lostEchoes, int meanMs, int spreadMs)
{
    // Added to the query counts: 2 queries with 1 lost plus 4 echoes with 1 lost give 2/6.
    sent += sentEchoes;
    lost += lostEchoes;
    if (meanMs >= 0) {
        icmpMs = meanMs;
        jitterMs = spreadMs;
    }
}

QString ProbeResult::address() const { return ip.isNull() ? addressText : endpoint().toString(); }
