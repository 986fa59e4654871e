#pragma once
#include <QList>
#include <vector>

class ServerTableModel;
struct ServerRecord;

// The browser's rows for the Ping Matcher, in the saved list format.
namespace MatcherRecords {
// These rows' answered servers, with their game pings and counted hops (0, the format's "not
// measured", where none was). The format holds IPv4 only: IPv6 servers are left out and counted
// in *skippedV6.
std::vector<ServerRecord> of(const ServerTableModel& model, const QList<int>& rows, int* skippedV6 = nullptr);
// A group's servers as these rows found them: ping and hops where a server answered, 0 (as the
// matcher keeps a server that did not) where it did not.
std::vector<ServerRecord> asFoundHere(const ServerTableModel& model, const std::vector<ServerRecord>& group);
}
