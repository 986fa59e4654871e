#pragma once
#include "net/LocalAddresses.h"
#include "serverlist/ServerEndpoint.h"
#include <QHash>
#include <QStringList>
#include <array>

// Who may aim the probe where, for one refresh. Servers the player named go wherever a datagram
// may go. What strangers wrote (lists, masters, answers on the local network, list files) gets at
// most PortsPerHost ports of one address, all such sources together, and names this machine only
// when it came from this machine. Nobody aims it at a local subnet's network or broadcast address.
class TargetPolicy {
public:
    static constexpr int PortsPerHost = 16;
    enum class Origin : quint8 {
        Player,         // favourites, added by address, recent, rows asked again
        Stranger,       // a source elsewhere
        StrangerHere,   // a source on this machine: a list or master here, a list file, the LAN's own answers
    };
    enum class Verdict : quint8 { Take, HostFull, ThisMachine, SubnetEdge };

    void reset(LocalAddresses local);   // a new refresh: nothing taken yet
    void reserve(int servers) { m_portsOf.reserve(servers); }
    // Whether this server may be asked; a server taken counts against its host.
    Verdict admit(const ServerEndpoint& server, Origin origin);
    // Why a server was not asked, for its row.
    static QString why(Verdict verdict, const ServerEndpoint& server);
    // What was refused this refresh, for the status line: short, one clause a kind.
    QStringList notes() const;
    QStringList takeNotes();   // and counted no more
    int refused(Verdict verdict) const { return m_refused[size_t(verdict)]; }

private:
    LocalAddresses m_local;
    QHash<IpAddress, quint8> m_portsOf;   // ports taken from strangers, by address
    std::array<int, 4> m_refused{};
};
