#pragma once
// A world of simulated Quake 2 servers and masters that take time to reach, for the browser
// benchmark: each round trip class is a network namespace of its own, joined to this process's
// namespace by a delay-link pair of TUN devices that delays every packet (queries, answers and
// echoes alike). A class's servers are consecutive addresses of its own /16, all answered by
// one q2sim; a master names the servers of a file. Root only; everything goes with the object.
#include "BenchSupport.h"
#include <QFile>
#include <algorithm>
#include <csignal>
#include <functional>
#include <QHash>
#include <QProcess>
#include <QThread>
#include <QSet>
#include <QString>
#include <QStringList>
#include <unistd.h>
#include <vector>

namespace Bench {

struct DelayClass {
    int roundTripMs;
    int count;
};

class World {
public:
    // Every `silentEvery`-th server of each class answers nothing (0: all answer). A link, its
    // carrier threads and its q2sim serve `perLink` servers: a few hundred, as a burst through one
    // would queue in the tools and read as time on the wire; a world of a hundred thousand takes
    // more a link and names them to the masters spread over the links (`spread`).
    World(const QList<DelayClass>& classes, int silentEvery, int perLink = 300, bool spread = false)
        : m_prefix(QStringLiteral("zb%1").arg(::getpid())),
          m_silentEvery(silentEvery),
          m_spread(spread)
    {
        for (const DelayClass& c : classes)
            for (int done = 0; done < c.count; done += perLink)
                m_classes.append({c.roundTripMs, std::min(perLink, c.count - done)});
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World()
    {
        for (const pid_t pid : m_processes)
            ::kill(pid, SIGKILL);
        if (m_carrier > 0)
            ::kill(m_carrier, SIGTERM);
        for (const QString& ns : m_namespaces)
            sh(QStringLiteral("ip netns del %1 2>/dev/null").arg(ns));
        for (const QString& f : m_files)
            QFile::remove(f);
    }

    // Masters at these round trips, each naming the servers that `names(master, server)` picks.
    template <typename Names> void addMasters(const QList<int>& roundTripsMs, Names names)
    {
        m_masterMs = roundTripsMs;
        m_masterNames = [names](int m, int s) { return names(m, s); };
    }
    bool build()
    {
        const QString client = m_prefix + QStringLiteral("c");
        if (sh(QStringLiteral("ip netns attach %1 %2").arg(client).arg(::getpid())) != 0)
            return false;
        m_namespaces << client;
        quiet(client);
        QStringList links;
        for (int k = 0; k < m_classes.size(); ++k)
            links
                << QStringLiteral("%1:zc%2:%3s%2:zs:%4").arg(client).arg(k).arg(m_prefix).arg(m_classes[k].roundTripMs);
        for (int m = 0; m < m_masterMs.size(); ++m)
            links << QStringLiteral("%1:zm%2:%3m%2:zs:%4").arg(client).arg(m).arg(m_prefix).arg(m_masterMs[m]);
        for (int k = 0; k < m_classes.size(); ++k)
            addNamespace(QStringLiteral("%1s%2").arg(m_prefix).arg(k));
        for (int m = 0; m < m_masterMs.size(); ++m)
            addNamespace(QStringLiteral("%1m%2").arg(m_prefix).arg(m));
        QProcess carrier;
        carrier.start(QStringLiteral(ZENTROVA_BIN_DIR "/tools/delay-link"),
                      QStringList{QStringLiteral("--delay-ms"), QStringLiteral("0"), QStringLiteral("--lifetime"),
                                  QStringLiteral("3600")}
                          + links);
        carrier.waitForFinished(10000);
        m_carrier = carrier.readAllStandardOutput().trimmed().toInt();
        if (m_carrier <= 0)
            return false;
        for (int k = 0; k < m_classes.size(); ++k)
            if (!joinNet(QStringLiteral("zc%1").arg(k), QStringLiteral("%1s%2").arg(m_prefix).arg(k), 11 + k, k))
                return false;
        for (int m = 0; m < m_masterMs.size(); ++m)
            if (!joinNet(QStringLiteral("zm%1").arg(m), QStringLiteral("%1m%2").arg(m_prefix).arg(m), 240 + m, 100 + m))
                return false;
        int index = 0;
        for (int k = 0; k < m_classes.size(); ++k) {
            const DelayClass& c = m_classes[k];
            for (int i = 0; i < c.count; ++i, ++index) {
                const QString a = QStringLiteral("10.%1.%2.%3:27910").arg(11 + k).arg((i + 1) >> 8).arg((i + 1) & 255);
                m_servers << a;
                m_delayOf.insert(a, c.roundTripMs);
                if (m_silentEvery > 0 && (i + 1) % m_silentEvery == 0)
                    m_silent.insert(a);
            }
            if (!startIn(QStringLiteral("%1s%2").arg(m_prefix).arg(k),
                         {QStringLiteral("--count"), QString::number(c.count), QStringLiteral("--first"),
                          QStringLiteral("10.%1.0.1").arg(11 + k), QStringLiteral("--silent-every"),
                          QString::number(m_silentEvery), QStringLiteral("--lifetime"), QStringLiteral("3600")}))
                return false;
        }
        for (int m = 0; m < m_masterMs.size(); ++m) {
            const QString file = QStringLiteral("/tmp/%1-master%2.txt").arg(m_prefix).arg(m);
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            for (const int s : masterOrder())
                if (m_masterNames(m, s)) {
                    f.write(m_servers[s].toLatin1() + '\n');
                    m_masterOf[m_servers[s]] = std::min(m_masterOf.value(m_servers[s], 1 << 30), m_masterMs[m]);
                }
            f.close();
            m_files << file;
            const QString address = QStringLiteral("10.%1.0.1:27900").arg(240 + m);
            m_masters << address;
            if (!startIn(QStringLiteral("%1m%2").arg(m_prefix).arg(m),
                         // One datagram for all, as quakestat reads a Quake 2 master's answer.
                         {QStringLiteral("--master-file"), address + QLatin1Char('=') + file,
                          QStringLiteral("--master-per-datagram"), QStringLiteral("10000"),
                          QStringLiteral("--lifetime"), QStringLiteral("3600")}))
                return false;
        }
        return true;
    }

    const QStringList& servers() const { return m_servers; }
    const QStringList& masters() const { return m_masters; }
    int delayOf(const QString& address) const { return m_delayOf.value(address, -1); }
    bool silent(const QString& address) const { return m_silent.contains(address); }

    // The soonest every result can be in, whatever the prober: each server named by its nearest
    // master (or listed at once), then its round trip, or a silent one's attempts and the wait
    // after them (attempts x spacing).
    double floorSeconds(int retryBudgetMs) const
    {
        int worst = 0;
        for (const QString& a : m_servers) {
            const int named = m_masterMs.isEmpty() ? 0 : m_masterOf.value(a, 0);
            worst = std::max(worst, named + (m_silent.contains(a) ? retryBudgetMs : m_delayOf.value(a)));
        }
        return worst / 1000.0;
    }

    // Its servers as a quakestat file ("Q2S addr:port" a line), for a case that gives them as a list.
    bool writeQstatFile(const QString& path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        for (const QString& a : m_servers)
            f.write("Q2S " + a.toLatin1() + '\n');
        return true;
    }

    // Adds the slow link's token bucket now (a world first measured at full speed).
    bool slowDown(int kbit)
    {
        for (int k = 0; k < m_classes.size(); ++k)
            if (sh(QStringLiteral(
                       "ip -n %1s%2 link set zs txqueuelen 1000 && ip netns exec %1s%2 tc qdisc replace dev zs root "
                       "tbf rate %3kbit burst 4kb latency 20ms")
                       .arg(m_prefix)
                       .arg(k)
                       .arg(kbit))
                != 0)
                return false;
        return true;
    }

private:
    // The order a master names the servers in: the world's, or a server of each link in turn.
    std::vector<int> masterOrder() const
    {
        std::vector<int> order(size_t(m_servers.size()));
        for (int s = 0; s < m_servers.size(); ++s)
            order[size_t(s)] = s;
        if (!m_spread)
            return order;
        std::vector<std::pair<int, int>> place;   // (index in its link, link) of each server
        for (int k = 0; k < m_classes.size(); ++k)
            for (int i = 0; i < m_classes[k].count; ++i)
                place.emplace_back(i, k);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return place[size_t(a)] < place[size_t(b)]; });
        return order;
    }
    static void quiet(const QString& ns)
    {
        // Every echo answered, however many come at once.
        sh(QStringLiteral("ip netns exec %1 sysctl -qw net.ipv4.icmp_ratelimit=0 net.ipv4.icmp_msgs_per_sec=1000000 "
                          "net.ipv4.icmp_msgs_burst=1000000 net.core.netdev_max_backlog=100000")
               .arg(ns));
    }
    void addNamespace(const QString& ns)
    {
        sh(QStringLiteral("ip netns add %1 && ip -n %1 link set lo up").arg(ns));
        m_namespaces << ns;
        quiet(ns);
    }
    // The client's device `dev` and the far namespace's "zs" as a point-to-point link, the far
    // side's 10.NET.0.0/16 local there (every address of it is a host) and routed here.
    bool joinNet(const QString& dev, const QString& ns, int net, int link)
    {
        const QString here = QStringLiteral("10.250.%1.1").arg(link), there = QStringLiteral("10.250.%1.2").arg(link);
        return sh(QStringLiteral("ip addr add %1 peer %2 dev %3 && ip link set %3 txqueuelen 10000 up && "
                                 "ip route add 10.%4.0.0/16 dev %3 && "
                                 "ip -n %5 addr add %2 peer %1 dev zs && ip -n %5 link set zs txqueuelen 10000 up && "
                                 "ip -n %5 route add default dev zs && ip -n %5 route add local 10.%4.0.0/16 dev lo")
                      .arg(here, there, dev)
                      .arg(net)
                      .arg(ns))
            == 0;
    }
    // Detached, its output to a file: the browser's event loop watches no pipe or exit of the
    // rig's processes, which a real player's would not have.
    bool startIn(const QString& ns, const QStringList& args)
    {
        const QString said = QStringLiteral("%1.out").arg(ns);
        m_files << said;
        QFile::remove(said);
        QProcess p;
        p.setProgram(QStringLiteral("ip"));
        p.setArguments(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns,
                                   QStringLiteral(ZENTROVA_BIN_DIR "/tools/q2sim")}
                       + args);
        p.setStandardOutputFile(said);
        qint64 pid = 0;
        if (!p.startDetached(&pid) || pid <= 0)
            return false;
        m_processes.push_back(static_cast<pid_t>(pid));
        for (int k = 0; k < 600; ++k) {
            QFile f(said);
            if (f.open(QIODevice::ReadOnly) && f.readLine().startsWith("ready"))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QString m_prefix;
    QList<DelayClass> m_classes;
    int m_silentEvery;
    bool m_spread = false;
    QList<int> m_masterMs;
    std::function<bool(int, int)> m_masterNames;
    QStringList m_namespaces, m_servers, m_masters, m_files;
    QHash<QString, int> m_delayOf, m_masterOf;
    QSet<QString> m_silent;
    std::vector<pid_t> m_processes;
    pid_t m_carrier = 0;
};
}
