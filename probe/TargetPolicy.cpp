/*
 * Decides for each server whether it may be asked, and tallies refusals by verdict for the status
 * line. admit() tests the address first and the per-address allowance last, so a server refused
 * for its address uses up none of it. reset() starts both tallies over, while takeNotes() clears
 * only the refusals: a host that is full stays full.
 */
#include "TargetPolicy.h"

void TargetPolicy::reset(LocalAddresses local)
{
    m_local = std::move(local);
    m_portsOf.clear();
    m_refused.fill(0);
}

TargetPolicy::Verdict TargetPolicy::admit(const ServerEndpoint& server, Origin origin)
{
    Verdict v = Verdict::Take;
    // Tested before the origin is looked at, so it binds the player's own servers too.
    if (m_local.isSubnetEdge(server.address))
        v = Verdict::SubnetEdge;
    else if (origin == Origin::Stranger && m_local.isThisMachine(server.address))
        v = Verdict::ThisMachine;
    else if (origin != Origin::Player) {
        // A new address starts at 0. The count stops at PortsPerHost, 16, so the 17th request is
        // refused and the small integer cannot wrap. The port is not compared: each server taken
        // adds one.
        quint8& ports = m_portsOf[server.address];
        if (ports >= PortsPerHost)
            v = Verdict::HostFull;
        else
            ++ports;
    }
    // The verdict's value is the index into `m_refused`, so a new verdict needs a larger array.
    if (v != Verdict::Take)
        ++m_refused[size_t(v)];
    return v;
}

QString TargetPolicy::why(Verdict verdict, const ServerEndpoint& server)
{
    const QString host = server.address.toString();
    switch (verdict) {
    case Verdict::Take: return QString();
    case Verdict::HostFull:
        return QStringLiteral("Not asked: the sources name more than %1 ports of %2.").arg(PortsPerHost).arg(host);
    case Verdict::ThisMachine:
        return QStringLiteral("Not asked: %1 is this machine, named by a source elsewhere.").arg(host);
    case Verdict::SubnetEdge:
        return QStringLiteral("Not asked: %1 is a local subnet's network or broadcast address.").arg(host);
    }
    return QString();
}

QStringList TargetPolicy::notes() const
{
    QStringList out;
    const auto note = [&](Verdict v, const QString& why) {
        if (const int n = refused(v); n > 0)
            out << QStringLiteral("%1 %2 skipped: %3")
                       .arg(QString::number(n), n == 1 ? QStringLiteral("server") : QStringLiteral("servers"), why);
    };
    note(Verdict::HostFull, QStringLiteral("more than %1 ports of one host").arg(PortsPerHost));
    note(Verdict::ThisMachine, QStringLiteral("this machine, named from elsewhere"));
    note(Verdict::SubnetEdge, QStringLiteral("a local subnet's network or broadcast address"));
    return out;
}

QStringList TargetPolicy::takeNotes()
{
    QStringList out = notes();
    m_refused.fill(0);
    return out;
}
