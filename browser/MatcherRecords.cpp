/*
 * Carries the browser's probe results over to the record form of saved lists. of() makes new
 * records from chosen rows, and asFoundHere() renews the ping and hops of copies of existing
 * records. Both read the model without changing it and take hops from countedHops(), which gives 0
 * unless a count is complete.
 */
#include "MatcherRecords.h"
#include "ServerTableModel.h"
#include "launch/GameLaunch.h"
#include "state/ServerRecord.h"
#include <QHash>
#include <arpa/inet.h>

namespace MatcherRecords {
namespace {
int countedHops(const ServerTableModel& rows, const IpAddress& ip)
{
    const HopResult* h = rows.hopsFor(ip);
    return h && h->state == HopResult::State::Counted ? h->hops : 0;
}

}

std::vector<ServerRecord> of(const ServerTableModel& model, const QList<int>& rows, int* skippedV6)
{
    std::vector<ServerRecord> records;
    if (skippedV6)
        *skippedV6 = 0;
    for (int row : rows) {
        const ProbeResult& r = model.row(row);
        if (r.state != ProbeResult::State::Answered)
            continue;
        if (!r.ip.isV4()) {
            // The saved list keeps four bytes of address: an IPv6 server has no place in it.
            if (skippedV6)
                ++*skippedV6;
            continue;
        }
        ServerRecord rec;
        // htonl() puts the address in network byte order, first octet first in memory, and the
        // cast to a signed field keeps the bits.
        rec.address = static_cast<qint32>(htonl(r.ip.toV4()));
        rec.port = r.port;
        rec.ping = r.gamePingMs;
        rec.name = ServerLine::fixed(r.summary().name, ServerLine::NameWidth);
        rec.version = ServerLine::fixed(StatusReply::classicVersion(r.summary().protocol), ServerLine::VersionWidth);
        rec.favorite = model.isFavorite(row) ? 1 : 0;
        rec.hops = countedHops(model, r.ip);
        records.push_back(rec);
    }
    return records;
}

std::vector<ServerRecord> asFoundHere(const ServerTableModel& model, const std::vector<ServerRecord>& group)
{
    // The map holds pointers into the model's rows, so the model must not change while it is in
    // use. Servers that did not answer are left out and look up as null.
    QHash<QString, const ProbeResult*> byAddress;
    for (int r = 0; r < model.size(); ++r)
        if (model.row(r).state == ProbeResult::State::Answered)
            byAddress.insert(model.row(r).address(), &model.row(r));
    std::vector<ServerRecord> records;
    records.reserve(group.size());
    // Each record is a copy whose old figures are cleared first, so the result matches the group
    // in length and order, and a server not found keeps no stale ping.
    for (ServerRecord rec : group) {
        rec.hops = 0;
        rec.ping = 0;
        if (const ProbeResult* r = byAddress.value(GameLaunch::target(rec))) {
            rec.ping = r->gamePingMs;
            rec.hops = countedHops(model, r->ip);
        }
        records.push_back(rec);
    }
    return records;
}

}
