// The concurrent probe against simulated servers on loopback and test hosts in namespaces.
#include "probe/ProbeEngine.h"
#include "probe/StatusReply.h"
#include "support/ChildProcess.h"
#include "support/Peers.h"
#include "net/IcmpEcho.h"
#include <sys/wait.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <QtTest>
#include <unistd.h>

namespace {
using State = ProbeResult::State;

// Runs one refresh to its end (bounded) and gives the engine's results.
bool refresh(ProbeEngine& engine, const QStringList& addresses, int ms = 20000)
{
    // A refused start is logged here, since the caller's QVERIFY would show no more than a false
    // result.
    QString error;
    if (!engine.start(addresses, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    // The status results, and the echoes that may come after them.
    return Peers::waitFor([&] { return !engine.running() && engine.echoesPending() == 0; }, ms);
}

// Shortens the waits but leaves the number of attempts alone. With three attempts 150 ms apart a
// silent server is given up after about 450 ms. A test whose server answers later than 150 ms must
// raise the spacing, or a second attempt goes out first.
ProbeSettings quick()
{
    ProbeSettings s;
    s.attemptSpacingMs = 150;
    s.echoTimeoutMs = 300;
    return s;
}
}

class TestProbeEngine : public QObject {
    Q_OBJECT
private slots:
    // Who may aim the probe where: a table of sources and addresses, on a machine of 10.9.8.7/24.
    void targetPolicy_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("verdict");
        using O = TargetPolicy::Origin;
        using V = TargetPolicy::Verdict;
        const auto row = [](const char* name, O o, const char* a, V v) {
            QTest::newRow(name) << int(o) << QString::fromLatin1(a) << int(v);
        };
        row("a stranger's server", O::Stranger, "192.0.2.5", V::Take);
        row("a stranger naming this machine", O::Stranger, "10.9.8.7", V::ThisMachine);
        row("a stranger naming loopback", O::Stranger, "127.0.0.9", V::ThisMachine);
        row("a stranger naming ::1", O::Stranger, "::1", V::ThisMachine);
        row("a source here naming this machine", O::StrangerHere, "10.9.8.7", V::Take);
        row("the player naming this machine", O::Player, "127.0.0.1", V::Take);
        row("the subnet's network address", O::Player, "10.9.8.0", V::SubnetEdge);
        row("the subnet's broadcast address", O::StrangerHere, "10.9.8.255", V::SubnetEdge);
        row("a host of the subnet", O::Stranger, "10.9.8.254", V::Take);
        row("a /31 has no edges", O::Stranger, "198.51.100.0", V::Take);
    }
    void targetPolicy()
    {
        QFETCH(int, origin);
        QFETCH(QString, address);
        QFETCH(int, verdict);
        LocalAddresses local;
        local.addOwn(*IpAddress::parse(QStringLiteral("10.9.8.7")));
        local.addSubnet(*IpAddress::parse(QStringLiteral("10.9.8.7")), 24);
        local.addSubnet(*IpAddress::parse(QStringLiteral("198.51.100.1")), 31);
        TargetPolicy policy;
        policy.reset(local);
        QCOMPARE(int(policy.admit({*IpAddress::parse(address), 27910}, TargetPolicy::Origin(origin))), verdict);
    }
    void aHostGetsSixteenPortsFromStrangersAndAnyFromThePlayer()
    {
        TargetPolicy policy;
        policy.reset(LocalAddresses());
        const IpAddress host = *IpAddress::parse(QStringLiteral("192.0.2.9"));
        // Strangers here and elsewhere share one count; the player's own servers count for none.
        int taken = 0;
        for (quint16 port = 1; port <= 40; ++port)
            taken += policy.admit({host, port},
                                  port % 2 ? TargetPolicy::Origin::Stranger : TargetPolicy::Origin::StrangerHere)
                == TargetPolicy::Verdict::Take;
        QCOMPARE(taken, TargetPolicy::PortsPerHost);
        QCOMPARE(policy.admit({host, 50000}, TargetPolicy::Origin::Player), TargetPolicy::Verdict::Take);
        QCOMPARE(policy.notes(), QStringList{QStringLiteral("24 servers skipped: more than 16 ports of one host")});
        // A new refresh starts the count again.
        policy.reset(LocalAddresses());
        QCOMPARE(policy.admit({host, 1}, TargetPolicy::Origin::Stranger), TargetPolicy::Verdict::Take);
        QVERIFY(policy.notes().isEmpty());
    }
    void answeredDownAndBadAddresses()
    {
        Peers::Q2SimServers sims;
        QVERIFY(
            sims.start({QStringLiteral("127.0.0.21:27910;name=Alpha;map=q2dm3;max=12;players=3;delay=40;protocol=34"),
                        QStringLiteral("127.0.0.22:27911;name=Beta;game=ctf;protocol=35"),
                        QStringLiteral("127.0.0.23:27910;silent")}));
        ProbeEngine engine;
        engine.setSettings(quick());
        QList<int> order;
        connect(&engine, &ProbeEngine::serverFinished, this, [&](int i) { order << i; });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(refresh(engine,
                        {QStringLiteral("127.0.0.21"), QStringLiteral("127.0.0.22:27911"), QStringLiteral("127.0.0.23"),
                         QStringLiteral("127.0.0.24:0"), QStringLiteral("12x.1:27910")}));
        QCOMPARE(engine.total(), 5);
        QCOMPARE(engine.finishedCount(), 5);
        QCOMPARE(engine.answeredCount(), 2);
        // Bad addresses are told at once; the answered come before the silent one.
        QCOMPARE(order.size(), 5);
        QVERIFY(order.indexOf(2) == 4);

        const ProbeResult& a = engine.result(0);
        QCOMPARE(a.state, State::Answered);
        QCOMPARE(a.address(), QStringLiteral("127.0.0.21:27910"));
        QCOMPARE(a.summary().name, QStringLiteral("Alpha"));
        QCOMPARE(a.summary().map, QStringLiteral("q2dm3"));
        QCOMPARE(a.summary().players, 3);
        QCOMPARE(a.summary().maxPlayers, 12);
        QCOMPARE(a.summary().game, QStringLiteral("baseq2"));
        QCOMPARE(a.summary().version, QStringLiteral("q2sim 1.0"));
        QCOMPARE(a.summary().protocol, 34);
        QCOMPARE(StatusReply::classicVersion(a.summary().protocol), QStringLiteral("3.19"));
        QVERIFY2(a.gamePingMs >= 40 && a.gamePingMs < 150, qPrintable(QString::number(a.gamePingMs)));
        QCOMPARE(a.reply().players.size(), 3);
        QCOMPARE(a.reply().players[0].name, QStringLiteral("Player1"));
        QCOMPARE(a.lost, 0);
        if (engine.echoAvailable()) {
            QVERIFY(a.icmpMs >= 0 && a.icmpMs < 40);   // loopback answers at once
            QCOMPARE(a.sent, 1 + engine.settings().echoRequests);
        }

        const ProbeResult& b = engine.result(1);
        QCOMPARE(b.state, State::Answered);
        QCOMPARE(b.summary().game, QStringLiteral("ctf"));
        QCOMPARE(StatusReply::classicVersion(b.summary().protocol), QStringLiteral("3.20"));

        // Silent: down after its three attempts and the wait after the last.
        const ProbeResult& c = engine.result(2);
        QCOMPARE(c.state, State::Down);
        QCOMPARE(c.lost, 3);
        QVERIFY2(clock.elapsed() >= 3 * 150, qPrintable(QString::number(clock.elapsed())));

        QCOMPARE(engine.result(3).state, State::BadAddress);
        QCOMPARE(engine.result(3).problem(), QStringLiteral("\"0\" is no port number."));
        QCOMPARE(engine.result(4).state, State::BadAddress);
        QCOMPARE(engine.result(4).problem(), QStringLiteral("\"12x.1\" is no address."));
    }

    void namesAreLookedUpWithoutBlocking()
    {
        Peers::Q2SimServers sims;
        QVERIFY(sims.start({QStringLiteral("127.0.0.1:27931;name=Local")}));
        ProbeEngine engine;
        engine.setSettings(quick());
        // The timer can fire only while the event loop turns, so a lookup that blocked the thread
        // throughout would leave the count at 0.
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start(1);
        QVERIFY(refresh(engine, {QStringLiteral("LocalHost:27931")}));
        QCOMPARE(engine.result(0).state, State::Answered);
        QCOMPARE(engine.result(0).summary().name, QStringLiteral("Local"));
        // The address shown is the numeric one that was found, with the port from the request
        // kept.
        QCOMPARE(engine.result(0).address(), QStringLiteral("127.0.0.1:27931"));
        QVERIFY(ticks > 0);
    }

    void farServersTimedFromTheirOwnAttempt()
    {
        // Answers that come after the next attempts went out: each is timed from the attempt it
        // answers (3 attempts 500 ms apart), not from the latest one sent before it.
        Peers::Q2SimServers sims;
        QVERIFY(
            sims.start({QStringLiteral("127.0.0.41:27910;delay=350"), QStringLiteral("127.0.0.42:27910;delay=600"),
                        QStringLiteral("127.0.0.43:27910;delay=800"), QStringLiteral("127.0.0.44:27910;delay=1200")}));
        ProbeEngine engine;
        ProbeSettings s;
        // Without echoes, sent and lost hold queries alone, so the check on lost below speaks of
        // attempts only.
        s.echoRequests = 0;
        engine.setSettings(s);
        QVERIFY(refresh(engine,
                        {QStringLiteral("127.0.0.41"), QStringLiteral("127.0.0.42"), QStringLiteral("127.0.0.43"),
                         QStringLiteral("127.0.0.44")}));
        // Attempts go out at 0, 500 and 1000 ms. Timed from the latest one, the answer after 600
        // ms would read 100, the one after 800 would read 300 and the one after 1200 would read
        // 200. The lower bound below rejects all three.
        const int delays[] = {350, 600, 800, 1200};
        for (int i = 0; i < 4; ++i) {
            const ProbeResult& r = engine.result(i);
            QCOMPARE(r.state, State::Answered);
            QVERIFY2(r.gamePingMs >= delays[i] && r.gamePingMs < delays[i] + 100,
                     qPrintable(QStringLiteral("%1 ms away reads %2 ms").arg(delays[i]).arg(r.gamePingMs)));
            // Later attempts that went out before the answer came must not be counted as lost
            // either.
            QCOMPARE(r.lost, 0);   // the first attempt was answered
        }
    }

    // A host that answers "port unreachable" has no server there: down on that word, after one
    // attempt, long before the attempts' wait (2 s apart here); a silent one waits them out.
    void aHostThatSaysNoServerListensEndsItAtOnce_data()
    {
        QTest::addColumn<QString>("closed");
        QTest::newRow("IPv4") << QStringLiteral("127.0.0.45:27999");
        QTest::newRow("IPv6") << QStringLiteral("[::1]:27999");
    }
    void aHostThatSaysNoServerListensEndsItAtOnce()
    {
        QFETCH(QString, closed);
        Peers::Q2SimServers sims;
        QVERIFY(sims.start({QStringLiteral("127.0.0.46:27910;name=Live"), QStringLiteral("127.0.0.47:27910;silent")}));
        ProbeEngine engine;
        ProbeSettings s;
        s.attemptSpacingMs = 2000;
        s.attempts = 2;
        s.echoRequests = 0;
        engine.setSettings(s);
        QString error;
        QVERIFY(engine.start({closed, QStringLiteral("127.0.0.46"), QStringLiteral("127.0.0.47")}, &error));
        if (engine.result(0).state == State::BadAddress)
            QSKIP("no IPv6 here");
        QVERIFY(Peers::waitFor([&] { return engine.result(0).state == State::Down; }, 1500));
        const ProbeResult& r = engine.result(0);
        QCOMPARE(r.queryAttempts, 1);
        QVERIFY(r.refused);
        QCOMPARE(r.lost, 1);
        QVERIFY(Peers::waitFor([&] { return engine.result(1).state == State::Answered; }, 1500));
        QVERIFY(engine.running());   // the silent one still has its attempts to run
        QVERIFY(Peers::waitFor([&] { return !engine.running(); }, 10000));
        QCOMPARE(engine.result(2).state, State::Down);
        QCOMPARE(engine.result(2).queryAttempts, 2);
        QVERIFY(!engine.result(2).refused);
    }

    // A server 1.2 s away (echoes as far as its answers): its echoes are waited for as long as
    // its game answers are, so both columns have it and nothing reads as lost.
    void aFarServersEchoesAreWaitedForAsItsAnswersAre()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces");
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zpf%1").arg(::getpid()), 0));
        Peers::Process responder;
        QVERIFY(Peers::startEchoResponder(responder, t, QStringLiteral("1200,1200,1200")));
        Peers::Process sim;
        QVERIFY(Peers::startQ2SimOnServer(
            sim, t, {QStringLiteral("--server"), t.server + QStringLiteral(":27910;name=Far;delay=1200")}));
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        ProbeEngine engine;   // the default settings
        QVERIFY(refresh(engine, {t.server}));
        QVERIFY(engine.echoAvailable());
        const ProbeResult& r = engine.result(0);
        QCOMPARE(r.state, State::Answered);
        QVERIFY2(r.gamePingMs >= 1200 && r.gamePingMs < 1400, qPrintable(QString::number(r.gamePingMs)));
        QVERIFY2(r.icmpMs >= 1200 && r.icmpMs < 1400, qPrintable(QString::number(r.icmpMs)));
        QCOMPARE(r.lost, 0);
        QCOMPARE(r.loss(), 0.0);
    }

    void lossyServerListedEveryTime()
    {
        // Three of every ten queries unanswered: every refresh still lists the server, and the
        // lost attempts count in its loss.
        Peers::Q2SimServers sims;
        QVERIFY(sims.start({QStringLiteral("127.0.0.25:27910;name=Lossy;drop=0.3;players=2")}));
        ProbeEngine engine;
        engine.setSettings(quick());
        int lost = 0, sent = 0;
        // The simulator and the engine stay the same through all ten runs, so the drops are spread
        // over the whole series and each start must clear the results of the run before.
        for (int run = 0; run < 10; ++run) {
            QVERIFY(refresh(engine, {QStringLiteral("127.0.0.25")}));
            const ProbeResult& r = engine.result(0);
            QCOMPARE(r.state, State::Answered);
            QCOMPARE(r.summary().name, QStringLiteral("Lossy"));
            QCOMPARE(r.summary().players, 2);
            lost += r.lost;
            // sent includes the echoes, which are taken off here to leave the queries. Nothing is
            // taken off lost, which would include lost echoes too: the sums rely on loopback
            // losing none.
            sent += r.sent - (engine.echoAvailable() ? engine.settings().echoRequests : 0);
        }
        // 10 answered of `sent` attempts: the simulator dropped three in ten.
        QCOMPARE(sent - lost, 10);
        // When seven in ten queries are answered, ten answers take about 14 attempts, which leaves
        // about 4 lost. The bounds allow one more or less.
        QVERIFY2(lost >= 3 && lost <= 5, qPrintable(QStringLiteral("%1 lost of %2").arg(lost).arg(sent)));
    }

    void pacedInListOrder()
    {
        QStringList servers, addresses;
        for (int k = 0; k < 24; ++k) {
            servers << QStringLiteral("127.0.2.%1:27910;delay=60").arg(k + 1);
            addresses << QStringLiteral("127.0.2.%1").arg(k + 1);
        }
        Peers::Q2SimServers sims;
        QVERIFY(sims.start(servers));
        ProbeEngine engine;
        ProbeSettings s = quick();
        s.sendRate = 100;   // one first query each 10 ms
        s.echoRequests = 0;
        engine.setSettings(s);
        QList<int> order;
        connect(&engine, &ProbeEngine::serverFinished, this, [&](int i) { order << i; });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(refresh(engine, addresses));
        QCOMPARE(engine.answeredCount(), 24);
        // 23 gaps of 10 ms and one round trip: neither all at once nor one after another.
        QVERIFY2(clock.elapsed() >= 230 + 60 && clock.elapsed() < 24 * 60,
                 qPrintable(QString::number(clock.elapsed())));
        // Sent in list order, answered in it: the same delay each.
        for (int i = 0; i + 1 < order.size(); ++i)
            QVERIFY2(order[i] < order[i + 1],
                     qPrintable(QStringLiteral("%1 before %2").arg(order[i]).arg(order[i + 1])));
        // Each timed from the kernel's own send, and never below the server's delay; how far above
        // it on a busy machine is the machine's (the benchmark measures it).
        QCOMPARE(engine.sendsStamped(), 24);
        for (int i = 0; i < 24; ++i)
            QVERIFY2(engine.result(i).gamePingMs >= 59 && engine.result(i).gamePingMs < 60 + 200,
                     qPrintable(QString::number(engine.result(i).gamePingMs)));
    }

    void silentServersHoldNobodyUp()
    {
        // 40 silent servers ahead of 10 live ones: the live are answered within their own round
        // trip of being asked, not after the silent ones' retries.
        QStringList servers, addresses;
        for (int k = 0; k < 50; ++k) {
            servers << QStringLiteral("127.0.3.%1:27910;delay=30%2")
                           .arg(k + 1)
                           .arg(k < 40 ? QStringLiteral(";silent") : QString());
            addresses << QStringLiteral("127.0.3.%1").arg(k + 1);
        }
        Peers::Q2SimServers sims;
        QVERIFY(sims.start(servers));
        ProbeEngine engine;
        ProbeSettings s = quick();
        // Longer than the 200 ms allowed to the live servers below, so none of them can pass by
        // waiting for a second attempt.
        s.attemptSpacingMs = 400;
        s.echoRequests = 0;
        engine.setSettings(s);
        QElapsedTimer clock;
        // Each live server overwrites it, so it ends as the time of the last one. If none finishes
        // it stays at -1 and fails the lower bound.
        qint64 lastLive = -1;
        connect(&engine, &ProbeEngine::serverFinished, this, [&](int i) {
            if (i >= 40)
                lastLive = clock.elapsed();
        });
        clock.start();
        QVERIFY(refresh(engine, addresses));
        QCOMPARE(engine.answeredCount(), 10);
        QVERIFY2(lastLive >= 30 && lastLive < 200, qPrintable(QString::number(lastLive)));
        // The silent ones: 3 attempts 400 ms apart and the wait after the last.
        QVERIFY2(clock.elapsed() >= 1200 && clock.elapsed() < 1700, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(engine.result(0).sent, 3);
        QCOMPARE(engine.result(0).lost, 3);
    }

    void gamePingIsTheKernelsWhileTheWindowIsBusy()
    {
        // The answer comes while the event loop is held up; its round trip is from its arrival, not
        // from when the program got round to reading it.
        Peers::Q2SimServers sims;
        QVERIFY(sims.start({QStringLiteral("127.0.0.28:27910;delay=30")}));
        ProbeEngine engine;
        ProbeSettings s = quick();
        // Far longer than the 400 ms pause below, so no second attempt falls due during it and the
        // one answer can belong only to the first.
        s.attemptSpacingMs = 2000;
        s.echoRequests = 0;
        engine.setSettings(s);
        QVERIFY(engine.start({QStringLiteral("127.0.0.28")}));
        ::usleep(400 * 1000);
        // The sleep turned no event loop, so an answer that came after 30 ms has been waiting in
        // the socket. Timed when read, it would show about 400 ms and fail the bound of 150.
        QVERIFY(Peers::waitFor([&] { return !engine.running(); }, 5000));
        QCOMPARE(engine.result(0).state, State::Answered);
        QVERIFY2(engine.result(0).gamePingMs >= 30 && engine.result(0).gamePingMs < 150,
                 qPrintable(QString::number(engine.result(0).gamePingMs)));
    }

    void stopDropsWhatComesLate()
    {
        Peers::Q2SimServers sims;
        QVERIFY(sims.start({QStringLiteral("127.0.0.26:27910;delay=150"), QStringLiteral("127.0.0.27:27910;silent")}));
        ProbeEngine engine;
        ProbeSettings s = quick();
        s.attemptSpacingMs = 400;   // longer than the server's delay: its answer is the first attempt's
        engine.setSettings(s);
        int finishedSignals = 0;
        connect(&engine, &ProbeEngine::serverFinished, this, [&] { ++finishedSignals; });
        QVERIFY(engine.start({QStringLiteral("127.0.0.26"), QStringLiteral("127.0.0.27")}));
        // Lets the event loop run for a moment, while the answer held back for 150 ms is still to
        // come.
        QTest::qWait(40);
        QElapsedTimer clock;
        clock.start();
        engine.stop();
        // stop must return at once and not wait for the outstanding answers or for the silent
        // server's remaining attempts.
        QVERIFY(clock.elapsed() < 50);
        QVERIFY(!engine.running());
        QTest::qWait(400);   // the delayed answer arrives meanwhile
        QCOMPARE(finishedSignals, 0);
        // The server goes back to Queued and has no ping: -1 means that none was measured.
        QCOMPARE(engine.result(0).state, State::Queued);
        QCOMPARE(engine.result(0).gamePingMs, -1);
        // A new refresh after a stop starts clean.
        QVERIFY(refresh(engine, {QStringLiteral("127.0.0.26")}));
        QCOMPARE(engine.result(0).state, State::Answered);
        // The time comes from the new query. The answer dropped before must not have left a
        // shorter one behind.
        QVERIFY(engine.result(0).gamePingMs >= 150);
    }

    void statusRepliesRead_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("isStatus");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("players");
        QTest::addColumn<QString>("lastPlayer");
        // The rows built with h start with the four 0xFF bytes that mark a Quake II message
        // outside a game connection. The row without them must be refused although its text is
        // that of a status reply.
        const QByteArray h(4, '\xFF');
        // Spaces around the host name are trimmed. A player with a negative score and an empty
        // name still counts, so there are two and the last name is empty.
        QTest::newRow("players") << h + "print\n\\hostname\\ Spaced \\maxclients\\8\n5 40 \"A b\"\n-2 999 \"\"\n"
                                 << true << "Spaced" << 2 << "";
        QTest::newRow("no players, no line end") << h + "print\n\\hostname\\X" << true << "X" << 0 << "";
        // The name runs to the last quote on the line, so a quote inside it is kept.
        QTest::newRow("quote in a name") << h + "print\n\\hostname\\Q\n1 2 \"a\"b\"\n" << true << "Q" << 1 << "a\"b";
        // A key with nothing after it must not spoil the reply: it is still a status, with an
        // empty name and no players.
        QTest::newRow("key without value") << h + "print\n\\mapname\n" << true << "" << 0 << "";
        QTest::newRow("info reply") << h + "info\nname\n" << false << "" << 0 << "";
        QTest::newRow("no header") << QByteArray("print\n\\hostname\\X") << false << "" << 0 << "";
    }
    void statusRepliesRead()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, isStatus);
        const auto parsed = StatusReply::parse(datagram);
        QCOMPARE(parsed.has_value(), isStatus);
        // For a refused datagram there is nothing more to compare, and reading parsed below would
        // not be allowed.
        if (!parsed)
            return;
        QFETCH(QString, name);
        QFETCH(int, players);
        QFETCH(QString, lastPlayer);
        const StatusReply::Summary s = StatusReply::summarize(*parsed);
        QCOMPARE(s.name, name);
        QCOMPARE(s.players, players);
        // last() needs a list that is not empty, so rows without players skip the name.
        if (players > 0)
            QCOMPARE(parsed->players.last().name, lastPlayer);
    }

    void classicVersions()
    {
        // The last three cases go past the one-to-one pairs: 0 reads the same as protocol 34, and
        // 26 the same as 35.
        const std::pair<int, const char*> cases[] = {{31, "3.14"}, {32, "3.15"}, {33, "3.17"}, {34, "3.19"},
                                                     {0, "3.19"},  {35, "3.20"}, {26, "3.20"}};
        for (const auto& [protocol, text] : cases)
            QCOMPARE(StatusReply::classicVersion(protocol), QString::fromLatin1(text));
    }

    void aSlowLinkLosesNoAnswerToTheProbesOwnBurst()
    {
        // 600 servers behind a 2 Mbit/s token bucket: the first burst overflows it, the pace
        // lowers to what the link delivered, and the retries bring every answer in; the same
        // servers answer as on the open link.
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces and a token bucket");
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zps%1").arg(::getpid()), 0));
        const QString c = t.ns(QStringLiteral("c")), srv = t.ns(QStringLiteral("s"));
        QCOMPARE(QProcess::execute(QStringLiteral("sh"),
                                   {QStringLiteral("-c"),
                                    QStringLiteral("ip -n %1 route add local 10.79.0.0/16 dev lo && "
                                                   "ip -n %2 route add 10.79.0.0/16 via %3")
                                        .arg(srv, c, t.server)}),
                 0);
        Peers::Process sim;
        QVERIFY(Peers::startQ2SimOnServer(sim, t,
                                          {QStringLiteral("--count"), QStringLiteral("600"), QStringLiteral("--first"),
                                           QStringLiteral("10.79.0.1"), QStringLiteral("--silent-every"),
                                           QStringLiteral("10")}));
        QStringList addresses;
        for (int k = 1; k <= 600; ++k)
            addresses << QStringLiteral("10.79.%1.%2").arg(k >> 8).arg(k & 255);
        ProbeSettings s;
        s.echoRequests = 0;
        // One refresh from the client: the servers that answered, and the pace it ended at.
        auto run = [&](QSet<QString>& answered, int& pace, int& worstPing) {
            // The guard lasts for one call, so the test is back in its own namespace before it
            // changes the link. A failed check in here leaves the lambda only.
            Peers::InNamespace in(c);
            QVERIFY(in.ok());
            // A new engine each time, so the second run starts at the full pace and not at what
            // the first one ended with.
            ProbeEngine engine;
            engine.setSettings(s);
            QVERIFY(refresh(engine, addresses));
            worstPing = 0;
            for (int i = 0; i < engine.total(); ++i)
                if (engine.result(i).state == State::Answered) {
                    answered.insert(engine.result(i).address());
                    worstPing = std::max(worstPing, engine.result(i).gamePingMs);
                }
            pace = engine.currentRate();
        };
        QSet<QString> open, slow;
        int pace = 0, openPing = 0, slowPing = 0;
        run(open, pace, openPing);
        QCOMPARE(pace, s.sendRate);   // nothing lost: the pace holds
        // One in ten of the 600 stays silent, which leaves 540 to answer.
        QCOMPARE(open.size(), 540);
        // A root queue shapes what leaves an interface. Placed on the server's side it slows the
        // answers and not the queries. A packet that would wait longer than 20 ms in it is
        // dropped, which is what makes the first burst lose answers.
        QCOMPARE(QProcess::execute(QStringLiteral("ip"),
                                   {QStringLiteral("netns"), QStringLiteral("exec"), srv, QStringLiteral("tc"),
                                    QStringLiteral("qdisc"), QStringLiteral("add"), QStringLiteral("dev"),
                                    QStringLiteral("west0"), QStringLiteral("root"), QStringLiteral("tbf"),
                                    QStringLiteral("rate"), QStringLiteral("2mbit"), QStringLiteral("burst"),
                                    QStringLiteral("4kb"), QStringLiteral("latency"), QStringLiteral("20ms")}),
                 0);
        run(slow, pace, slowPing);
        QVERIFY2(pace < s.sendRate / 4, qPrintable(QString::number(pace)));
        QCOMPARE(slow.size(), open.size());
        // Equal sizes could hide one server missing and another gained, so the addresses
        // themselves are compared.
        QCOMPARE(slow, open);
        // Answers that queued behind the first burst are timed again at the lower pace: no game
        // ping carries the queue. (A status answer takes 2 ms to cross the link by itself.)
        QVERIFY2(slowPing <= openPing + 5, qPrintable(QStringLiteral("%1 against %2 ms").arg(slowPing).arg(openPing)));
    }

    void icmpSilentServerKeepsItsGamePing()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces");
        // Client, one router, server: the server's kernel answers no echo; q2sim answers queries
        // after 30 ms. Beside it on the same host, the echo responder answers after 25 ms.
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zpe%1").arg(::getpid()), 1));
        // Done before the refresh, so that every echo to the server goes unanswered while its UDP
        // queries still get through.
        QVERIFY(Peers::ignoreEchoes(t));
        Peers::Process sim;
        QVERIFY(
            sim.start(QStringLiteral("ip"),
                      {QStringLiteral("netns"), QStringLiteral("exec"), t.ns(QStringLiteral("s")),
                       Peers::toolPath(QStringLiteral("q2sim")), QStringLiteral("--server"),
                       t.server + QStringLiteral(":27910;name=NoPing;delay=30"), QStringLiteral("--server"),
                       t.server + QStringLiteral(":27911;silent"), QStringLiteral("--lifetime"), QStringLiteral("60")},
                      QStringLiteral("ready")));
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        ProbeEngine engine;
        engine.setSettings(quick());
        QVERIFY(refresh(engine, {t.server, t.server + QStringLiteral(":27911")}));
        // The losses below count echoes, so they hold only if echoes were really sent.
        QVERIFY(engine.echoAvailable());
        const ProbeResult& r = engine.result(0);
        QCOMPARE(r.state, State::Answered);
        QCOMPARE(r.summary().name, QStringLiteral("NoPing"));
        // The ping must rest on the query alone: the 30 ms of the simulator, with no echo time to
        // draw on.
        QVERIFY2(r.gamePingMs >= 30 && r.gamePingMs < 60, qPrintable(QString::number(r.gamePingMs)));
        // With no echo answered there is neither a time nor a spread, and both must stay at -1
        // instead of reading as 0.
        QCOMPARE(r.icmpMs, -1);
        QCOMPARE(r.jitterMs, -1);
        QCOMPARE(r.lost, engine.settings().echoRequests);   // every echo, no query
        QCOMPARE(engine.result(1).state, State::Down);
        // The second server shares the address and answers nothing at all, so its loss is the sum
        // of all echoes and all query attempts.
        QCOMPARE(engine.result(1).lost, engine.settings().echoRequests + engine.settings().attempts);
    }

    void echoTimesAndJitterThroughTheResponder()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces");
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zpj%1").arg(::getpid()), 0));
        Peers::Process responder;
        QVERIFY(Peers::startEchoResponder(responder, t, QStringLiteral("20,30,50")));
        Peers::Process sim;
        QVERIFY(Peers::startQ2SimOnServer(
            sim, t, {QStringLiteral("--server"), t.server + QStringLiteral(":27910;name=Timed")}));
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        ProbeEngine engine;
        engine.setSettings(quick());
        QVERIFY(refresh(engine, {t.server}));
        const ProbeResult& r = engine.result(0);
        QCOMPARE(r.state, State::Answered);
        // Echoes of 20, 30 and 50 ms: their mean and spread, each never below what the responder
        // waited (a busy machine adds to its wake-ups, never takes away).
        QVERIFY2(r.icmpMs >= 33 && r.icmpMs < 33 + 200, qPrintable(QString::number(r.icmpMs)));
        QVERIFY2(r.jitterMs > 0 && r.jitterMs < 30 + 200, qPrintable(QString::number(r.jitterMs)));
        QCOMPARE(r.lost, 0);
    }

    void ordinaryUserEchoesManyAtOnceThroughTheHelper()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces and the helper's capability");
        // Ten servers on one host whose echoes come back after 100 ms: one after another the
        // thirty echoes would take three seconds.
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zph%1").arg(::getpid()), 0));
        Peers::Process responder;
        QVERIFY(Peers::startEchoResponder(responder, t, QStringList(30, QStringLiteral("100")).join(QLatin1Char(','))));
        QStringList servers, addresses;
        for (int k = 0; k < 10; ++k) {
            servers << QStringLiteral("--server") << t.server + QStringLiteral(":%1;name=S%2").arg(27910 + k).arg(k);
            addresses << t.server + QStringLiteral(":%1").arg(27910 + k);
        }
        Peers::Process sim;
        QVERIFY(sim.start(QStringLiteral("ip"),
                          QStringList{QStringLiteral("netns"), QStringLiteral("exec"), t.ns(QStringLiteral("s")),
                                      Peers::toolPath(QStringLiteral("q2sim"))}
                              + servers + QStringList{QStringLiteral("--lifetime"), QStringLiteral("60")},
                          QStringLiteral("ready")));
        QTemporaryDir dir;
        const QString helper = helperCopy(dir);
        QVERIFY(!helper.isEmpty());
        if (Peers::run(QStringLiteral("setcap"), {QStringLiteral("cap_net_raw+ep"), helper}) != 0)
            QSKIP("setcap is not available");
        const NobodyRun run = asNobody(t.ns(QStringLiteral("c")), [&](QByteArray& report) {
            IcmpEcho::setHelperPath(helper);
            ProbeEngine engine;
            engine.setSettings(quick());
            QElapsedTimer clock;
            clock.start();
            if (!refresh(engine, addresses))
                return 11;
            report = QByteArray::number(clock.elapsed());
            for (int i = 0; i < engine.total(); ++i)
                report += ' ' + QByteArray::number(engine.result(i).icmpMs);
            return 0;
        });
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> r = run.report.split(' ');
        QCOMPARE(r.size(), 11);
        QVERIFY2(r[0].toInt() < 1000, r[0].constData());
        for (int i = 1; i < r.size(); ++i)
            QVERIFY2(r[i].toInt() >= 99 && r[i].toInt() < 1000, r[i].constData());
    }
};

QTEST_GUILESS_MAIN(TestProbeEngine)
#include "test_probeengine.moc"
