// The Quake 2 query against simulated servers on loopback, and its decoding; quakestat
// proves the simulator speaks the real protocol.
#include "state/ProgramState.h"
#include "state/IntervalTimer.h"
#include "net/DsSocket.h"
#include "probe/Q2Query.h"
#include "serverlist/MasterQuery.h"
#include "support/Peers.h"
#include "support/TestWindow.h"
#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

// Runs the Quake 2 version query against simulated servers on loopback addresses and checks what
// it leaves in the shared program state. Each test starts with a fresh state, socket, channel and
// timer, lets the query put its answer in ReplyText and then decodes that text into name, map and
// players. A probe steps through protocols 31 to 34 as stages 1 to 4, and stage 5 means that none
// of them was accepted. Further tests compare the results with quakestat and feed the query late,
// misdirected and broken replies.
class TestQ2Query : public QObject {
    Q_OBJECT
    ProgramState m_state;
    DsSocket* m_socket = nullptr;
    IntervalTimer* m_timer = nullptr;
    ScriptedPrompts* m_prompts = nullptr;

    int probe(const QString& address, int port)
    {
        return Q2Query::probeVersion(m_state, *m_socket, *m_timer, address, port);
    }

private slots:
    // The channel is handed this test's state and socket, so the state is reset and the socket
    // made before it.
    void init()
    {
        m_state = ProgramState{};
        TestPrompts::begin(m_prompts);
        m_socket = new DsSocket(DsSocket::Kind::Datagram);
        new Q2Query::Channel(m_state, *m_socket);
        m_timer = new IntervalTimer;
        // The test supplies the tick handler itself: each tick adds one to SecondsCount in the
        // same state the query is given.
        m_timer->onTick = [this] { ++m_state.SecondsCount; };
    }
    void cleanup()
    {
        delete m_timer;
        delete m_socket;
        TestPrompts::end(m_prompts);
    }

    void datagrams()
    {
        // Stage n asks for protocol 30 + n, so stage 1 sends "info 31". The four 0xFF bytes plus
        // seven characters make the 11 bytes checked below; "status" is one character shorter and
        // gives 10. A hex escape in C++ swallows following hex digits, which is harmless here
        // because "i" and "s" are not hex digits.
        QCOMPARE(Q2Query::datagram(1), QByteArray("\xFF\xFF\xFF\xFFinfo 31"));
        QCOMPARE(Q2Query::datagram(4), QByteArray("\xFF\xFF\xFF\xFFinfo 34"));
        QCOMPARE(Q2Query::datagram(99), QByteArray("\xFF\xFF\xFF\xFFstatus"));
        QCOMPARE(Q2Query::datagram(1).size(), 11);
        QCOMPARE(Q2Query::datagram(99).size(), 10);
        // Only stages 1 to 4 and the status stage have something to send; the values just outside
        // that range give an empty datagram.
        QVERIFY(Q2Query::datagram(5).isEmpty());
        QVERIFY(Q2Query::datagram(0).isEmpty());
        QCOMPARE(Q2Query::versionText(1), QStringLiteral("3.14"));
        // Stage 5 still has a version text although it has no datagram: it stands for a server
        // that took none of the four protocols.
        QCOMPARE(Q2Query::versionText(5), QStringLiteral("3.20"));
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("players");
        // Nine characters: four of value 255 and "info" with its line feed. The first line must
        // end before the summary begins.
        const QString h = QString(4, QChar(255)) + QStringLiteral("info\n");
        QTest::newRow("name with space") << h + "Alpha Server q2dm1  3/16\n"
                                         << "Alpha Server"
                                         << "q2dm1"
                                         << "3/16";
        // Blanks can pad the name on the left, separate the columns and follow the slash, so a
        // reply cannot simply be split at spaces; "10/ 8" has to stay one field.
        QTest::newRow("slash space") << h + "    Arena    q2dm8 10/ 8\n"
                                     << "Arena"
                                     << "q2dm8"
                                     << "10/ 8";
        // The error texts are spread over the three fields, one word each, and summaryText joins
        // them again to "No data returned".
        QTest::newRow("no reply") << ""
                                  << "No"
                                  << "data"
                                  << "returned";
        // left(8) cuts off just the line feed of the header. Without one the reply counts as
        // malformed, however good the rest looks.
        QTest::newRow("no line feed") << h.left(8) + "Arena q2dm1 1/8"
                                      << "Malformed"
                                      << "data"
                                      << "returned";
        // A line feed with nothing behind it is well formed but empty, so the fields stay blank
        // and carry no error words.
        QTest::newRow("line feed only") << "\n"
                                        << ""
                                        << ""
                                        << "";
        // The control character inside the name and the non-ASCII one at its end both drop out,
        // leaving "Arena".
        QTest::newRow("binary kept out") << h + "A\x01rena\xFF q2dm1 1/8\n"
                                         << "Arena"
                                         << "q2dm1"
                                         << "1/8";
    }
    void decoding()
    {
        QFETCH(QString, reply);
        const Q2Query::Summary s = Q2Query::decodeSummary(reply);
        QFETCH(QString, name);
        QFETCH(QString, map);
        QFETCH(QString, players);
        QCOMPARE(s.name, name);
        QCOMPARE(s.map, map);
        QCOMPARE(s.players, players);
    }

    void sameAsQuakestat()
    {
        Peers::Q2SimServers sim;
        QVERIFY(
            sim.start({QStringLiteral("127.0.0.2:27931;protocol=34;name=Alpha Server;map=q2dm1;players=3;max=16")}));
        QCOMPARE(probe(QStringLiteral("127.0.0.2"), 27931), 4);   // info 31, 32, 33 refused, 34 answered
        QCOMPARE(Q2Query::versionText(4), QStringLiteral("3.19"));
        // The stage is back at 1 after the probe, ready for the next server; the stage reached
        // comes only from the return value.
        QCOMPARE(m_state.QueryStage, 1);
        const Q2Query::Summary s = Q2Query::decodeSummary(m_state.ReplyText);
        QString out;
        QCOMPARE(Peers::run(QStringLiteral("quakestat"),
                            {QStringLiteral("-q2s"), QStringLiteral("127.0.0.2:27931"), QStringLiteral("-raw"),
                             QStringLiteral("|")},
                            &out),
                 0);
        // The bar as separator keeps the space in "Alpha Server" from splitting the name.
        const QStringList q = out.trimmed().split(QLatin1Char('|'));
        QVERIFY2(q.size() >= 6, qPrintable(out));
        QCOMPARE(s.name, q[2]);
        QCOMPARE(s.map, q[3]);
        // quakestat lists the maximum before the player count, hence q[5] ahead of q[4]. A maximum
        // of 16 fills both digits; a single digit would be padded in our text, as in "10/ 8", and
        // the plain join here would not match.
        QCOMPARE(s.players, q[5] + QLatin1Char('/') + q[4]);
    }

    void testMasterAnswersQuakestat()
    {
        // The test master takes the servers' heartbeats and answers quakestat's master query with
        // them; our own master query reads the same answer. (quakestat reads one datagram of a
        // master's answer; answers over several are the browser suite's.)
        Peers::Process master;
        // The master must be listening before the servers start, since a heartbeat is a UDP
        // datagram and is lost if nobody has the port open.
        QVERIFY(master.start(Peers::toolPath(QStringLiteral("q2sim")),
                             {QStringLiteral("--master"), QStringLiteral("127.0.0.80:27900"),
                              QStringLiteral("--lifetime"), QStringLiteral("60")},
                             QStringLiteral("ready")));
        Peers::Process servers;
        QVERIFY(servers.start(Peers::toolPath(QStringLiteral("q2sim")),
                              {QStringLiteral("--count"), QStringLiteral("5"), QStringLiteral("--first"),
                               QStringLiteral("127.0.7.1"), QStringLiteral("--port"), QStringLiteral("27940"),
                               QStringLiteral("--heartbeat"), QStringLiteral("127.0.0.80:27900"),
                               QStringLiteral("--lifetime"), QStringLiteral("60")},
                              QStringLiteral("ready")));
        // Gives the heartbeats time to arrive before the master is asked.
        QTest::qWait(200);
        QString out;
        QCOMPARE(Peers::run(QStringLiteral("quakestat"),
                            {QStringLiteral("-q2m"), QStringLiteral("127.0.0.80:27900"), QStringLiteral("-raw"),
                             QStringLiteral(","), QStringLiteral("-nh")},
                            &out),
                 0);
        QStringList listed;
        // Keeps the lines of game servers only and takes field 1, counted from 0, which is the
        // address with its port.
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Q2S,")))
                listed << line.section(QLatin1Char(','), 1, 1);
        // The order in which the master lists the servers is not part of the check, so both lists
        // are sorted before they are compared.
        listed.sort();
        QCOMPARE(listed,
                 (QStringList{QStringLiteral("127.0.7.1:27940"), QStringLiteral("127.0.7.2:27940"),
                              QStringLiteral("127.0.7.3:27940"), QStringLiteral("127.0.7.4:27940"),
                              QStringLiteral("127.0.7.5:27940")}));
        MasterQuery query;
        bool ended = false;
        connect(&query, &MasterQuery::finished, this, [&] { ended = true; });
        query.start({QStringLiteral("127.0.0.80:27900")});
        QVERIFY(Peers::waitFor([&] { return ended; }, 4000));
        QStringList ours = query.servers();
        ours.sort();
        QCOMPARE(ours, listed);
        // No master may be reported as silent, since the one asked has answered.
        QVERIFY(query.silent().isEmpty());
    }

    void versions_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("stage");
        QTest::newRow("31") << "protocol=31" << 1;
        QTest::newRow("33") << "protocol=33" << 3;
        // Protocol 35 lies outside 31 to 34, so every offer is refused and the probe runs through
        // to stage 5.
        QTest::newRow("none of them") << "protocol=35" << 5;
    }
    void versions()
    {
        QFETCH(QString, options);
        QFETCH(int, stage);
        Peers::Q2SimServers sim;
        QVERIFY(sim.start({QStringLiteral("127.0.0.2:27932;") + options}));
        QCOMPARE(probe(QStringLiteral("127.0.0.2"), 27932), stage);
        if (stage == 5)
            QVERIFY(m_state.ReplyText.isEmpty());   // the fifth exchange sends nothing
    }

    void silentServerOneExchange()
    {
        Peers::Q2SimServers sim;
        QVERIFY(sim.start({QStringLiteral("127.0.0.2:27933;silent")}));
        QElapsedTimer t;
        t.start();
        // Silence ends the probe after the first exchange, unlike a refusal, which moves on to the
        // next protocol. The result 1 is the same as for a server that accepts protocol 31, so
        // only the empty ReplyText tells the two apart.
        QCOMPARE(probe(QStringLiteral("127.0.0.2"), 27933), 1);
        QVERIFY2(t.elapsed() >= 1000 && t.elapsed() <= 2300, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(Q2Query::summaryText(m_state.ReplyText), QStringLiteral("No data returned"));
    }

    void playersTenOfEightAndMalformed()
    {
        Peers::Q2SimServers sim;
        QVERIFY(sim.start({QStringLiteral("127.0.0.2:27934;name=Big Arena Two;map=q2dm8;players=10;max=8"),
                           QStringLiteral("127.0.0.2:27935;fault=nolf")}));
        probe(QStringLiteral("127.0.0.2"), 27934);
        const auto s = Q2Query::decodeSummary(m_state.ReplyText);
        QCOMPARE(s.name, QStringLiteral("Big Arena Two"));
        QCOMPARE(s.map, QStringLiteral("q2dm8"));
        // More players than the maximum is passed on as the server reports it, neither clamped nor
        // rejected.
        QCOMPARE(s.players, QStringLiteral("10/ 8"));
        // A reply without a line feed still settles the version, here stage 4; it is the decoding
        // afterwards that calls it malformed.
        QCOMPARE(probe(QStringLiteral("127.0.0.2"), 27935), 4);
        QCOMPARE(Q2Query::summaryText(m_state.ReplyText), QStringLiteral("Malformed data returned"));
    }

    void lateReplyIsNotTakenByTheNextServer()
    {
        Peers::Q2SimServers sim;
        // The second server never answers, so text found after its exchange could only have come
        // from the first. Both use the same port and differ in address alone.
        QVERIFY(sim.start({QStringLiteral("127.0.0.2:27936;delay=2600"), QStringLiteral("127.0.0.3:27936;silent")}));
        QVERIFY(!Q2Query::exchange(m_state, *m_socket, *m_timer, QStringLiteral("127.0.0.2"), 27936, 4));
        // The first server's answer arrives during this exchange; it must not count.
        QVERIFY(!Q2Query::exchange(m_state, *m_socket, *m_timer, QStringLiteral("127.0.0.3"), 27936, 4));
        QVERIFY(m_state.ReplyText.isEmpty());
    }

    void repliesFromAnotherPortOrAddressAreIgnored_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("another port") << "othersource";
        QTest::newRow("another address") << "otheraddress";
    }
    void repliesFromAnotherPortOrAddressAreIgnored()
    {
        QFETCH(QString, fault);
        Peers::Q2SimServers sim;
        QVERIFY(sim.start({QStringLiteral("127.0.0.2:27937;fault=") + fault}));
        // The server does answer, but from a source other than the one asked, so the exchange must
        // run out as if nothing had come.
        QVERIFY(!Q2Query::exchange(m_state, *m_socket, *m_timer, QStringLiteral("127.0.0.2"), 27937, 4));
        QVERIFY(m_state.ReplyText.isEmpty());
    }

    void lateReplyIsNotTakenByTheNextExchange()
    {
        // Every answer comes 2.6 s late: each exchange of the probing ends empty, none takes the one before.
        Peers::Q2SimServers sim;
        QVERIFY(sim.start({QStringLiteral("127.0.0.2:27939;delay=2600")}));
        // Address and port are the same both times, so checking the sender cannot tell the old
        // answer from a new one. The exchanges are called directly because a probe would stop
        // after the first silence.
        QVERIFY(!Q2Query::exchange(m_state, *m_socket, *m_timer, QStringLiteral("127.0.0.2"), 27939, 1));
        QVERIFY(!Q2Query::exchange(m_state, *m_socket, *m_timer, QStringLiteral("127.0.0.2"), 27939, 2));
        QVERIFY(m_state.ReplyText.isEmpty());
    }

    void exchangesFreeTheirSockets()
    {
        // A refresh runs every exchange inside one handler; the socket of each finished exchange
        // must go at once, not pile up until that handler returns.
        Peers::Q2SimServers sim;
        QVERIFY(sim.start({QStringLiteral("127.0.0.2:27940")}));
        int most = 0;
        bool ran = false;
        // Qt carries out a deleteLater only once control is back in the event loop it was called
        // from. Running all 40 exchanges inside one timer handler therefore exposes sockets that
        // are merely scheduled for deletion: they would add up to 40.
        QTimer::singleShot(0, [&] {
            for (int k = 0; k < 40; ++k) {
                Q2Query::exchange(m_state, *m_socket, *m_timer, QStringLiteral("127.0.0.2"), 27940,
                                  Q2Query::StatusStage);
                // Counted after each exchange has returned, so anything found is a leftover; one
                // is tolerated.
                most = std::max(most, static_cast<int>(m_socket->findChildren<QUdpSocket*>().size()));
            }
            ran = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 30000);
        QVERIFY2(most <= 1, qPrintable(QStringLiteral("%1 query sockets alive at once").arg(most)));
    }

    void hostileReplies_data()
    {
        // What stands in ReplyText after the probe: the last datagram, whole, whatever it held.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("replySize");   // -1: not fixed
        QTest::newRow("0 bytes") << "empty" << 0;
        // Four marker bytes, five for "info" with its line feed and 65000 of filling make 65009,
        // which still fits in one IPv4 UDP datagram (at most 65507 bytes of payload).
        QTest::newRow("64 KB") << "big" << 4 + 5 + 65000;
        QTest::newRow("garbage") << "garbage" << 512;
        QTest::newRow("line feed only") << "lf" << 1;
        QTest::newRow("burst of 1000") << "burst" << -1;
    }
    void hostileReplies()
    {
        QFETCH(QString, fault);
        QFETCH(int, replySize);
        Peers::Q2SimServers sim;
        QVERIFY(sim.start({QStringLiteral("127.0.0.2:27938;fault=") + fault}));
        QElapsedTimer t;
        t.start();
        const int stage = probe(QStringLiteral("127.0.0.2"), 27938);
        // The stage depends on the fault, so only its range is checked here; the time limit below
        // covers the whole probe, however many exchanges it takes.
        QVERIFY(stage >= 1 && stage <= 5);
        QVERIFY(t.elapsed() < 11000);
        const QString reply = m_state.ReplyText;
        // Decoded for every fault, even where no field is compared, so that the decoder has to get
        // through garbage too.
        const auto s = Q2Query::decodeSummary(reply);
        if (replySize >= 0)
            QCOMPARE(reply.size(), replySize);
        if (fault == QLatin1String("empty"))
            QCOMPARE(s.name, QStringLiteral("No"));   // a 0-byte datagram is no reply
        if (fault == QLatin1String("big"))
            QCOMPARE(reply.mid(4, 5), QStringLiteral("info\n"));
        if (fault == QLatin1String("lf"))
            QCOMPARE(reply, QStringLiteral("\n"));
        if (fault == QLatin1String("burst")) {
            // One datagram of the burst, never several run together.
            QCOMPARE(reply.count(QStringLiteral("\xff\xff\xff\xff")), 1);
            QVERIFY(reply.startsWith(QStringLiteral("\xff\xff\xff\xff")));
            QCOMPARE(stage, 4);   // protocol 34 answers "info 34"
        }
    }
};

QTEST_MAIN(TestQ2Query)
#include "test_q2query.moc"
