#pragma once
#include "net/IpAddress.h"
#include <QString>

// One server: its address in either family and its UDP port. Merging, the row, the favourites,
// the launch command and the saved list all carry this, never the text it was read from.
struct ServerEndpoint {
    IpAddress address;
    quint16 port = 0;

    bool isNull() const { return address.isNull(); }
    // "a.b.c.d:port", or "[IPv6]:port" as games and URLs write it.
    QString toString() const;
    bool operator==(const ServerEndpoint&) const = default;
};

inline size_t qHash(const ServerEndpoint& e, size_t seed = 0)
{
    return qHash(e.address, seed) ^ (size_t(e.port) * 40503u);
}
