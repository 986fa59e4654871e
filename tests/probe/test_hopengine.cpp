// Hop counts for many servers at once, through real routers in namespaces (as root), also for an
// ordinary user through the helper and through ping sockets.
#include "probe/HopEngine.h"
#include "net/IcmpEcho.h"
#include "support/ChildProcess.h"
#include "support/Peers.h"
#include <QtTest>
#include <unistd.h>

namespace {
// The text must be a valid address, because the parse result is dereferenced with no test.
IpAddress ipOf(const QString& text) { return *IpAddress::parse(text); }

// Keeps the order of t.hosts, so result i of the engine belongs to host i. verifyCounts compares
// the two by that index.
QVector<IpAddress> addressesOf(const Peers::Topology& t)
{
    QVector<IpAddress> out;
    for (const auto& h : t.hosts)
        out << ipOf(h.address);
    return out;
}

// Connects before start, so a finish signalled early is not missed. A refused start and a timeout
// both give false. Use it once per engine: the connection stays on the engine, while the flag it
// sets lives only as long as this call.
bool count(HopEngine& engine, const QVector<IpAddress>& servers, int ms = 30000)
{
    bool done = false;
    QObject::connect(&engine, &HopEngine::finished, &engine, [&done] { done = true; });
    return engine.start(servers) && Peers::waitFor([&done] { return done; }, ms);
}

// Each host's count, and the routers before it in order.
void verifyCounts(const HopEngine& engine, const Peers::Topology& t, bool wholeRoute)
{
    // A failed check returns from this function only. The test is then marked failed, but its
    // caller goes on with the next statement.
    QCOMPARE(engine.total(), int(t.hosts.size()));
    for (int i = 0; i < engine.total(); ++i) {
        const HopResult& r = engine.result(i);
        const auto& host = t.hosts[i];
        QVERIFY2(r.state == HopResult::State::Counted, qPrintable(host.address + QLatin1Char(' ') + r.problem));
        QVERIFY2(r.hops == host.hops,
                 qPrintable(QStringLiteral("%1: %2 hops, not %3").arg(host.address).arg(r.hops).arg(host.hops)));
        // The route holds one step for each hop, the server's own included. A host at 3 hops has
        // two routers at indexes 0 and 1 and itself at index 2.
        QCOMPARE(int(r.route.size()), host.hops);
        QCOMPARE(r.route.last().address.toString(), host.address);
        for (int k = 0; k + 1 < host.hops; ++k) {
            const IpAddress router = r.route[k].address;
            // A null address is a step whose router was not heard. It is passed over unless
            // wholeRoute is set, but a router that was heard must always be the right one.
            if (wholeRoute || !router.isNull())
                QCOMPARE(router.toString(), t.routers[k]);
        }
    }
}
}

// The slots share no state: each builds its own namespaces. The order inside a slot matters: first
// the topology, then any kernel settings in its namespaces, then entering the client's namespace,
// and the engine last.
class TestHopEngine : public QObject {
    Q_OBJECT
private slots:
    void fiftyServersBehindOneToFourRouters_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("dropEvery");
        QTest::newRow("veth links") << 0 << 0;
        QTest::newRow("20 ms links, one packet in 100 lost") << 20 << 100;
    }
    void fiftyServersBehindOneToFourRouters()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        QFETCH(int, delayMs);
        QFETCH(int, dropEvery);
        Peers::Topology t;
        // The process id in the prefix keeps the namespace names of two test runs at the same time
        // apart.
        QVERIFY(t.up(QStringLiteral("zhe%1").arg(::getpid()), 4, 50, delayMs, dropEvery));
        // Entered before the engine exists, because a socket belongs to the network namespace its
        // thread is in when it is opened. Locals go in reverse order, so the engine is gone before
        // the namespace is left and the topology is taken down.
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        HopEngine engine;
        // Wired by hand instead of through count(), which would run the event loop before the
        // state just after start could be looked at.
        bool done = false;
        connect(&engine, &HopEngine::finished, &engine, [&done] { done = true; });
        QVERIFY(engine.start(addressesOf(t)));
        // Concurrently: the first servers' whole first waves are out before any answer is read.
        const HopSettings s = engine.settings();
        // No event loop has run since start, so these numbers are exactly what start itself sent:
        // a full first wave for each server in flight and nothing for those still queued.
        for (int i = 0; i < engine.total(); ++i) {
            const HopResult& r = engine.result(i);
            QCOMPARE(r.state, i < s.serversInFlight ? HopResult::State::Counting : HopResult::State::Queued);
            QCOMPARE(r.sent, i < s.serversInFlight ? s.firstWave : 0);
        }
        QVERIFY(Peers::waitFor([&done] { return done; }, 30000));
        // With packets lost, a router's answer may be missing for good, so the whole route is
        // asked for only on the row without loss.
        verifyCounts(engine, t, dropEvery == 0);
        // Fifty servers that needed nothing beyond their first wave would add up to exactly 50 *
        // firstWave. Only a larger sum shows that more requests followed.
        int sent = 0;
        for (int i = 0; i < engine.total(); ++i)
            sent += engine.result(i).sent;
        if (dropEvery)   // the losses made it try steps again
            QVERIFY2(sent > engine.total() * s.firstWave, qPrintable(QString::number(sent)));
    }

    void aFullSendQueueHoldsRequestsBack()
    {
        // A slow first link (a token bucket of 1 Mbit/s): the burst of requests outgrows the
        // socket's send buffer, and the requests that do not fit are sent as it drains.
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zhq%1").arg(::getpid()), 2, 50));
        // The bucket sits on the client's own end of the link, so it slows the requests as they
        // leave. Its 4 MB limit lets them queue there instead of being dropped, which keeps this a
        // case of waiting and not of loss.
        QCOMPARE(Peers::runIn(t.ns(QStringLiteral("c")),
                              QStringLiteral("tc qdisc add dev east0 root tbf rate 1mbit burst 2kb limit 4mb")
                                  .split(QLatin1Char(' '))),
                 0);
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        HopEngine engine;
        HopSettings s;
        // As many as there are hosts, so no server waits in the queue and all the first waves are
        // sent in one burst.
        s.serversInFlight = 50;
        engine.setSettings(s);
        QVERIFY(count(engine, addressesOf(t)));
        verifyCounts(engine, t, false);   // a router's answer may come after its time: counts hold
    }

    void routersThatLimitTheirIcmpRate()
    {
        // Routers on the Internet send few time-exceeded answers a second: the counts must not
        // depend on them.
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zhl%1").arg(::getpid()), 3, 30));
        // The value is in milliseconds: a router's kernel then sends limited ICMP messages to one
        // destination at about one a second, after a small burst. All three routers get it, as
        // their namespaces are numbered from 1.
        for (int k = 1; k <= 3; ++k)
            QCOMPARE(Peers::runIn(t.ns(QStringLiteral("r%1").arg(k)),
                                  {QStringLiteral("sysctl"), QStringLiteral("-qw"),
                                   QStringLiteral("net.ipv4.icmp_ratelimit=1000")}),
                     0);
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        HopEngine engine;
        HopSettings s;
        s.timeoutMs = 300;
        engine.setSettings(s);
        QVERIFY(count(engine, addressesOf(t)));
        verifyCounts(engine, t, false);
        // Adds 1 for each null address over the 30 routes. The servers' own steps add nothing,
        // since verifyCounts has matched each last step to its host.
        int silentSteps = 0;
        for (int i = 0; i < engine.total(); ++i)
            for (const HopStep& step : engine.result(i).route)
                silentSteps += step.address.isNull();
        QVERIFY2(silentSteps > 0, "the routers' limit held back no answer: the case is not shown");
    }

    void silentServerAndUnreachableNetwork()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zhs%1").arg(::getpid()), 2, 2));
        QVERIFY(Peers::ignoreEchoes(t));
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        HopEngine engine;
        HopSettings s;
        // More hops than the first wave covers, so the silent server needs 4 requests at first and
        // 2 more to reach the limit of 6.
        s.maxHops = 6;
        s.firstWave = 4;
        s.timeoutMs = 300;
        engine.setSettings(s);
        // Nothing routes 10.78.9.0/24; the server's kernel answers no echo; a host that answers.
        // The unreachable one goes first: a router's kernel keeps one budget for its time-exceeded
        // and its unreachable answers to a host, and a time-exceeded just before empties it.
        QVERIFY(count(engine, {ipOf(QStringLiteral("10.78.9.1")), ipOf(t.server), ipOf(t.hosts[0].address)}));
        const HopResult& nowhere = engine.result(0);
        QCOMPARE(nowhere.state, HopResult::State::Unreachable);
        // The first router has no route for the address and reports it, so the text must name
        // routers[0] and not the server asked for.
        QCOMPARE(nowhere.problem, QStringLiteral("network unreachable, says %1").arg(t.routers[0]));
        const HopResult& silent = engine.result(1);
        QCOMPARE(silent.state, HopResult::State::NoAnswer);
        QCOMPARE(silent.problem, QStringLiteral("no answer within 6 hops"));
        QCOMPARE(silent.sent, 6);   // each time-to-live once: past the server every one reaches it
        // The second router is kept in the route even though the server behind it never answered.
        QCOMPARE(silent.route[1].address.toString(), t.routers[1]);
        QCOMPARE(engine.result(2).state, HopResult::State::Counted);
        QCOMPARE(engine.result(2).hops, t.hosts[0].hops);
    }

    void stopDropsEverything()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        Peers::Topology t;
        // The 40 ms links keep the answers on their way while stop is called, so there is
        // something left to arrive late.
        QVERIFY(t.up(QStringLiteral("zhx%1").arg(::getpid()), 2, 4, 40));
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        HopEngine engine;
        int finishedSignals = 0;
        connect(&engine, &HopEngine::serverFinished, &engine, [&finishedSignals] { ++finishedSignals; });
        QVERIFY(engine.start(addressesOf(t)));
        engine.stop();
        QVERIFY(!engine.running());
        QTest::qWait(200);   // the answers come back meanwhile: none may count
        QCOMPARE(finishedSignals, 0);
        // Servers that were already being counted go back to Queued as well, and none is left in
        // Counting.
        for (int i = 0; i < engine.total(); ++i)
            QCOMPARE(engine.result(i).state, HopResult::State::Queued);
    }

    void ordinaryUser_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("through the helper") << QStringLiteral("helper");
        QTest::newRow("through ping sockets") << QStringLiteral("ping sockets");
        QTest::newRow("no way to ping") << QStringLiteral("none");
    }
    void ordinaryUser()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces, another user and the helper's capability");
        QFETCH(QString, way);
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zhu%1").arg(::getpid()), 3, 9));
        // The setting belongs to the network namespace, and a new namespace starts with a range
        // that admits no group. Widened to all group ids, it lets an unprivileged process open
        // ICMP datagram sockets. On the other rows it stays closed.
        if (way == QLatin1String("ping sockets"))
            QCOMPARE(Peers::runIn(t.ns(QStringLiteral("c")),
                                  {QStringLiteral("sysctl"), QStringLiteral("-qw"),
                                   QStringLiteral("net.ipv4.ping_group_range=0 2147483647")}),
                     0);
        QTemporaryDir dir;
        const QString helper = helperCopy(dir);
        QVERIFY(!helper.isEmpty());
        // File capabilities need root, so the copy gets its own before the switch to the other
        // user. With cap_net_raw it can open raw sockets whoever runs it.
        if (way == QLatin1String("helper")
            && Peers::run(QStringLiteral("setcap"), {QStringLiteral("cap_net_raw+ep"), helper}) != 0)
            QSKIP("setcap is not available");
        const NobodyRun run = asNobody(t.ns(QStringLiteral("c")), [&](QByteArray& report) {
            // On the other two rows the path names a file that is not in the directory, so the
            // helper is ruled out as a way to ping.
            IcmpEcho::setHelperPath(way == QLatin1String("helper") ? helper : dir.filePath(QStringLiteral("none")));
            HopEngine engine;
            QString error;
            // A refused start also returns 0: on the row with no way to ping, the error text is
            // the result wanted. On the other rows that text fails the comparison of the report.
            if (!engine.start(addressesOf(t), &error)) {
                report = error.toUtf8();
                return 0;
            }
            bool done = false;
            QObject::connect(&engine, &HopEngine::finished, &engine, [&done] { done = true; });
            if (!Peers::waitFor([&done] { return done; }, 30000))
                return 11;
            // The report is the kind of echo, then hops/unheard for each server, parted by spaces.
            // Servers at 1 and 2 hops with every step heard add " 1/0 2/0". count({}) counts the
            // steps equal to a default one.
            report = QByteArray::number(engine.echoKind());
            for (int i = 0; i < engine.total(); ++i)
                report += ' ' + QByteArray::number(engine.result(i).hops) + '/'
                    + QByteArray::number(engine.result(i).route.count({}));
            return 0;
        });
        QCOMPARE(run.exitCode, 0);
        if (way == QLatin1String("none")) {
            QCOMPARE(QString::fromUtf8(run.report),
                     QStringLiteral("Hops cannot be counted: this user may not send ICMP echo requests. To allow it, "
                                    "run as root: sysctl -w net.ipv4.ping_group_range=\"0 2147483647\""));
            return;
        }
        QStringList expected{
            QString::number(int(way == QLatin1String("helper") ? IcmpEcho::Kind::Helper : IcmpEcho::Kind::Datagram))};
        for (const auto& h : t.hosts)
            expected << QStringLiteral("%1/0").arg(h.hops);   // every router on the way heard too
        QCOMPARE(QString::fromLatin1(run.report), expected.join(QLatin1Char(' ')));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHopEngine)
#include "test_hopengine.moc"
