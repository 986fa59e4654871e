// Benchmark of the Ping Matcher on a big list file: 64 players x 1,000 servers is read, laid
// out, filled and sorted. Prints the time of each step and the peak memory.
#include "state/ProgramState.h"
#include "favorites/ListFile.h"
#include "matcher/MatchGrid.h"
#include "matcher/frmMatch.h"
#include "net/ZentrovaMod.h"
#include "BenchSupport.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>

// The made-up lists are encoded to bytes in memory, decoded again and copied into the shared
// program state, which the window is then given. One timer is restarted before each step, and the
// steps run on the same window, so each works on the grid the one before it left.
int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int players = 64, servers = 1000;
    ListFile::Lists l;
    l.playerCount = players;
    l.serverCount = servers;
    // The fixed seed gives the same hops and pings in every run, so times can be compared between
    // runs.
    QRandomGenerator rng(42);
    for (int p = 0; p < players; ++p) {
        l.names.push_back(QStringLiteral("Player %1").arg(p + 1));
        std::vector<ServerRecord> rs(servers);
        for (int s = 0; s < servers; ++s) {
            // Dividing by 250 keeps each octet in range and each server's address distinct: s =
            // 999 gives 10.3.249.1.
            rs[s].address = ZentrovaMod::AddrToLong(QStringLiteral("10.%1.%2.1").arg(s / 250).arg(s % 250));
            rs[s].port = 27910;
            // The upper bound is exclusive: 4 to 19 hops here, 10 to 299 for the ping below.
            rs[s].hops = static_cast<int>(rng.bounded(4, 20));
            rs[s].ping = static_cast<int>(rng.bounded(10, 300));
            rs[s].name = QStringLiteral("Server %1").arg(s + 1);
            rs[s].version = QStringLiteral("3.20");
        }
        l.records.push_back(rs);
    }
    const QByteArray file = ListFile::encode(l);

    QElapsedTimer t;
    t.start();
    const ListFile::ReadResult r = ListFile::decode(file);
    ProgramState& s = programState();
    s.PlayerCount = r.lists.playerCount;
    s.MatchServerCount = r.lists.serverCount;
    // Index 0 holds a blank entry in both tables, so player p lands at p + 1.
    s.PlayerNames.assign(1, QString());
    s.PlayerRecords.assign(1, {});
    for (int p = 0; p < players; ++p) {
        s.PlayerNames.push_back(r.lists.names[p]);
        // Servers count from 1 as well: one default record goes first, making 1,001 entries for
        // 1,000 servers.
        std::vector<ServerRecord> row(1);
        row.insert(row.end(), r.lists.records[p].begin(), r.lists.records[p].end());
        s.PlayerRecords.push_back(std::move(row));
    }
    const double load = t.nsecsElapsed() / 1e6;
    t.restart();
    frmMatch w(s, nullptr);   // opening lays out and fills
    const double open = t.nsecsElapsed() / 1e6;
    t.restart();
    w.LayoutGrid();
    const double layout = t.nsecsElapsed() / 1e6;
    t.restart();
    w.FillGrid(MatchFactor::Mode::HopsFirst);
    const double fill = t.nsecsElapsed() / 1e6;
    t.restart();
    w.SortByMatchFactor();
    const double sort = t.nsecsElapsed() / 1e6;
    t.restart();
    w.Option1_Click(1);   // restore, fill "Pings only", sort
    const double option = t.nsecsElapsed() / 1e6;
    std::printf("Matcher, %d players x %d servers (%lld-byte file)\n", players, servers,
                static_cast<long long>(file.size()));
    // Opening already includes a layout and a fill, so the total adds only load and sort to it.
    std::printf("  read file      %8.1f ms\n  open window    %8.1f ms  (layout + fill)\n  layout again   %8.1f ms\n"
                "  fill again     %8.1f ms\n  sort           %8.1f ms\n  option click   %8.1f ms\n"
                "  open and sort  %8.1f ms in all\n  peak memory    %8.1f MB\n",
                load, open, layout, fill, sort, option, load + open + sort, Bench::peakKb() / 1024.0);
    return 0;
}
