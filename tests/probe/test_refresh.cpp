// "Refresh List" and "Fav Refresh" end to end: a real HTTP server, simulated Quake 2 servers,
// the real echo service (as root) or a scripted one for exact times.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "widgets/ListBox.h"
#include "state/Wait.h"
#include "net/DsSocket.h"
#include "net/ZentrovaMod.h"
#include "support/Files.h"
#include "support/Peers.h"
#include "support/ScriptedEcho.h"
#include "support/TestWindow.h"
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QtTest>

using namespace ZentrovaMod;

namespace {
// Second prompt of a failed download: invalidUrl, refusedConnection and emptyList expect it
// straight after the prompt that names the problem. Yes goes on with the favourites, No ends the
// run.
const QString Continue = QStringLiteral("Do you want to continue trying favorites?");

QStringList texts(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Builds one scripted echo reply with address 0, for tests that only care about time and status. A
// lost packet is replied = false, and its status then decides how the run treats it: see the rows
// of regularPingAverages_data.
EchoReply reply(quint32 ms, quint32 status = IpStatus::Success, bool replied = true)
{
    return EchoReply{replied, 0, status, ms};
}
}

// Drives the main window against local peers. The web server and the simulated game servers start
// once for the class; prompts, work directory, favourites file and window are new for each test.
// Command2_Click and Command8_Click return only when their run is over, so whatever must happen or
// be checked during a run is put in beforehand: in the scripted echo's fallback, in a prompt's
// callback or in a timer that the run's own waiting lets fire.
class TestRefresh : public QObject {
    Q_OBJECT
    QTemporaryDir m_web;
    // Also the current directory during a test, so the relative name Zentrova.fav means a file in
    // here. init() replaces it, so no test sees the favourites of the one before.
    std::unique_ptr<QTemporaryDir> m_work;
    ScriptedPrompts* m_prompts = nullptr;
    // Owned by the fixture through a plain pointer. A test that wants another favourites file
    // deletes the window and calls openWindow() at once, because cleanup() deletes whatever this
    // points to.
    frmZentrova* m_w = nullptr;
    Peers::HttpServer m_http;
    Peers::Q2SimServers m_sim;

    MainControls& c() { return m_w->controls(); }
    // Replaces the whole file with exactly these bytes; without the text flag, the mix of \n and
    // \r\n in the test data reaches the program unchanged. A failing QVERIFY leaves only this
    // helper: the test is marked failed but its body runs on.
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Overwrites m_w without deleting the old window, so the caller does that first. The
    // favourites file has to be in place before this call, which is why tests write it, delete the
    // window and only then come here.
    void openWindow()
    {
        m_w = new frmZentrova(programState());
        m_w->Form_Load();
        m_w->show();
    }
    // The enabled state the busy run must show, checked from inside the run.
    bool busyStateHolds()
    {
        // Command1 is the one control here that must be enabled: it is the button the cancel tests
        // press in mid-run. Command2 and Command8 start runs, so leaving either enabled would
        // allow a second run inside the first.
        return c().Command1->isEnabled() && !c().Command2->isEnabled() && !c().Command8->isEnabled()
            && !c().txTTL->isEnabled() && !c().Text4->isEnabled() && !c().Command6->isEnabled()
            && !c().cmAddFav->isEnabled() && !c().Command7->isEnabled() && !c().mnuPing->isEnabled();
    }
    // The state after a run, however it ended. Besides the controls it checks that CancelFlag and
    // FavOnly are reset, since a leftover value would reach into the next run. Command6 is left
    // out on purpose of the comparison with the busy state; the end-to-end test checks it by
    // itself.
    bool idleStateHolds()
    {
        return !c().Command1->isEnabled() && c().Command2->isEnabled() && c().Command8->isEnabled()
            && c().txTTL->isEnabled() && c().Text4->isEnabled() && c().cmAddFav->isEnabled()
            && c().Command7->isEnabled() && c().mnuPing->isEnabled() && !c().Shape1->isVisible()
            && !c().Shape2->isVisible() && programState().CancelFlag == 0 && !programState().FavOnly;
    }

private slots:
    void initTestCase()
    {
        // Three list servers and two favourites, all answering protocol 34.
        QVERIFY(m_sim.start(
            {QStringLiteral("127.0.0.2:27910;name=Alpha Server;map=q2dm1;players=3;max=16"),
             QStringLiteral("127.0.0.3:27911;name=Bravo;map=q2dm2;players=0;max=8"),
             QStringLiteral("127.0.0.4:27912;name=Charlie Long Name Server Of The North;map=base1;players=10;max=8"),
             QStringLiteral("127.0.0.5:27913;name=Fav One;map=q2dm3;players=1;max=4;protocol=31"),
             QStringLiteral("127.0.0.6:27914;name=Fav Two;map=q2dm4;players=2;max=4")}));
        writeFile(m_web.filePath(QStringLiteral("list.txt")), "127.0.0.2:27910\n127.0.0.3:27911\r\n127.0.0.4:27912\n");
        writeFile(m_web.filePath(QStringLiteral("empty.txt")), "");
        QVERIFY(m_http.start(m_web.path()));
    }
    // Runs before each test, and the order counts: prompts are scripted before a window exists
    // that could ask something, and the directory and favourites file are ready before the window
    // opens.
    void init()
    {
        TestPrompts::begin(m_prompts);
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_work->path()));
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.5:27913\r\nMy first\r\n127.0.0.6:27914\r\nMy second\r\n");
        openWindow();
        // Belongs to this window only. A test that opens its own window and then downloads has to
        // set the address again, as the IPv6 test does.
        c().Text1->setEditText(m_http.url(QStringLiteral("list.txt")));
    }
    // QtTest calls this after a failed or skipped test too. The window goes first, while the
    // scripted prompts are still there to answer it.
    void cleanup()
    {
        delete m_w;
        TestPrompts::end(m_prompts);
    }

    void endToEndWithTheRealEchoService()
    {
        if (!Peers::isRoot())
            QSKIP("the real echo service needs root here (net.ipv4.ping_group_range excludes users)");
        m_w->Command2_Click();
        QCOMPARE(c().Statusbar->text(), QStringLiteral("Done..."));
        QVERIFY(idleStateHolds());
        QVERIFY(!c().Command6->isEnabled());
        // Counts the servers of the downloaded list only; the two favourites are not in it, though
        // ServerCount below is 5.
        QCOMPARE(c().Label14->text(), QStringLiteral("3"));
        // Loopback answers in about a millisecond; a loaded machine may take a few, and the order
        // of the list follows what was measured, so times are checked for being small.
        const QRegularExpression smallTime(QStringLiteral("time =(1?[0-9])ms\\."));
        // Kept unmasked, because the check for exact order further down needs the real times.
        // replaceInStrings changes the list it is called on, hence the copy in the comparison. The
        // pattern covers 0 to 19 ms: "time =7ms." becomes "time =Nms.", while "time =20ms." stays
        // as it is and fails.
        const QStringList log = texts(c().lbReturn);
        QCOMPARE(QStringList(log).replaceInStrings(smallTime, QStringLiteral("time =Nms.")),
                 (QStringList{QStringLiteral("Reply from Fav 127.0.0.5: time =Nms. TTL=90"),
                              QStringLiteral("Reply from Fav 127.0.0.6: time =Nms. TTL=90"),
                              QStringLiteral("Reply from 127.0.0.2: time =Nms. TTL=90"),
                              QStringLiteral("Reply from 127.0.0.3: time =Nms. TTL=90"),
                              QStringLiteral("Reply from 127.0.0.4: time =Nms. TTL=90")}));
        // Builds a row of List1 as the program should show it. Only the name is cut as well as
        // padded: the 37 characters of "Charlie Long Name Server Of The North" end after "The N"
        // at 33. The favourite mark " -*" is as wide as " - ", so the columns stay aligned.
        auto line = [](const QString& ping, bool fav, const QString& addr, const QString& name, const QString& ver,
                       const QString& map, const QString& players) {
            return ping + (fav ? QStringLiteral(" -*") : QStringLiteral(" - ")) + addr.leftJustified(22)
                + QStringLiteral(" - ") + name.leftJustified(33, QLatin1Char(' '), true) + QStringLiteral(" - ") + ver
                + QStringLiteral(" - ") + map.leftJustified(8) + QStringLiteral(" - ") + players.leftJustified(5);
        };
        // All answer in under a millisecond: "000", then list servers (" - ") before favourites (" -*").
        const QStringList expected{
            line("000", false, "127.0.0.2:27910", "Alpha Server", "3.19", "q2dm1", "3/16"),
            line("000", false, "127.0.0.3:27911", "Bravo", "3.19", "q2dm2", "0/ 8"),
            line("000", false, "127.0.0.4:27912", "Charlie Long Name Server Of The North", "3.19", "base1", "10/ 8"),
            line("000", true, "127.0.0.5:27913", "Fav One", "3.14", "q2dm3", "1/ 4"),
            line("000", true, "127.0.0.6:27914", "Fav Two", "3.19", "q2dm4", "2/ 4")};
        // The list is kept in text order: by ping, then list servers (" - ") before favourites (" -*").
        const QStringList shown = texts(c().List1);
        // Sorting a copy and comparing tests the order by itself, whatever the pings were.
        QStringList inOrder = shown;
        inOrder.sort();
        QCOMPARE(shown, inOrder);
        // Turns the pings 000 to 019 into 000; a slower one stays and fails the comparison.
        const QRegularExpression smallPing(QStringLiteral("^0[01][0-9]"));
        QStringList masked = QStringList(shown).replaceInStrings(smallPing, QStringLiteral("000"));
        QStringList expectedSorted = expected;
        // The rows were ordered by their real pings, so after masking they may no longer be in
        // text order. Both sides are sorted again to compare contents only.
        masked.sort();
        expectedSorted.sort();
        QCOMPARE(masked, expectedSorted);
        // Only when no logged time starts with 1 to 9, so that all were 0 ms, is the order of the
        // rows known beforehand and can be compared exactly.
        if (!log.join(QString()).contains(QRegularExpression(QStringLiteral("time =[1-9]"))))
            QCOMPARE(shown, expected);
        // The sum of the columns: 3 ping, 3 mark, 22 address, 3, 33 name, 3, 4 version, 3, 8 map,
        // 3 and 5 players make 90. The dashes between columns take 3 each.
        for (const QString& l : shown)
            QCOMPARE(l.size(), 90);
        ProgramState& s = programState();
        QCOMPARE(s.ServerCount, 5);
        // Favourites were measured first, so they hold records 1 and 2.
        auto rowOf = [&shown](const QString& addr) {
            // Rows are looked up by address because their position depends on the measured ping.
            // -1 means not listed, and the callers check for it before they use the row as an
            // index.
            for (int i = 0; i < shown.size(); ++i)
                if (shown[i].contains(addr))
                    return i;
            return -1;
        };
        const int favRow = rowOf(QStringLiteral("127.0.0.5:27913"));
        QVERIFY(favRow >= 0);
        // A row's item data is its index in ServerTable, which is what ties a sorted list to
        // records kept in the order of measuring. Records count from 1.
        const ServerRecord& fav = s.ServerTable[ListBox::itemData(c().List1, favRow)];
        QCOMPARE(ListBox::itemData(c().List1, favRow), 1);
        QCOMPARE(fav.address, AddrToLong(QStringLiteral("127.0.0.5")));
        QCOMPARE(fav.port, 27913);
        QVERIFY2(fav.ping >= 0 && fav.ping < 20, qPrintable(QString::number(fav.ping)));
        QCOMPARE(fav.hops, 0);
        // The record keeps the name padded to 50 characters, not the 33 of the row; Charlie's name
        // below is therefore whole.
        QCOMPARE(fav.name, QStringLiteral("Fav One").leftJustified(50));
        // Fav One was started with protocol=31, which shows as 3.14, where the servers without
        // that setting show 3.19. The record holds five characters, hence the blank at the end.
        QCOMPARE(fav.version, QStringLiteral("3.14 "));
        QCOMPARE(fav.favorite, qint16(1));
        const int charlieRow = rowOf(QStringLiteral("127.0.0.4:27912"));
        QVERIFY(charlieRow >= 0);
        const ServerRecord& charlie = s.ServerTable[ListBox::itemData(c().List1, charlieRow)];
        QCOMPARE(charlie.name, QStringLiteral("Charlie Long Name Server Of The North").leftJustified(50));
        QCOMPARE(charlie.favorite, qint16(0));
        QCOMPARE(charlie.port, 27912);
    }

    void shownWindowKeepsTheLastLogLineInView()
    {
        // With the window on screen, painting and layout follow the run's frames; at the end the
        // log's last line is selected and in view, and the list is laid out as it holds.
        ScriptedEcho echo;
        // The same address forty times under different names: duplicates are not merged, so forty
        // log lines and forty rows are expected.
        QByteArray favs;
        for (int k = 0; k < 40; ++k)
            favs += "127.0.0.5:27913\r\nFav " + QByteArray::number(k) + "\r\n";
        writeFile(QStringLiteral("Zentrova.fav"), favs);
        delete m_w;
        openWindow();
        // A window that is not exposed gets no paint events, and the count below would stay at 0.
        QVERIFY(QTest::qWaitForWindowExposed(m_w));
        // Each ping takes 5 ms: the log is painted as the run goes, in frames, not once a server.
        echo.takesTime = true;
        echo.fallback = [](const ScriptedEcho::Request& r) {
            return EchoReply{true, r.destination, IpStatus::Success, 5};
        };
        // Counts paint events and lets them through: returning false hands each one on to the
        // viewport. It is installed on the viewport because that is where an item view does its
        // painting.
        struct CountPaints : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        c().lbReturn->viewport()->installEventFilter(&counter);
        QElapsedTimer run;
        run.start();
        m_w->Command8_Click();
        const qint64 ms = run.elapsed();
        c().lbReturn->viewport()->removeEventFilter(&counter);
        // Forty pings of 5 ms take at least 200 ms, which allows 200 / 40 + 3 = 8 paints. One
        // paint per server would be about 40 and fail; fewer than 2 would mean the log did not
        // move during the run.
        QVERIFY2(counter.paints >= 2 && counter.paints <= ms / 40 + 3,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(ms)));
        QCOMPARE(c().lbReturn->count(), 40);
        QCOMPARE(c().List1->count(), 40);
        QListWidget* log = c().lbReturn;
        QCOMPARE(log->currentRow(), 39);
        QVERIFY(log->viewport()->rect().contains(log->visualItemRect(log->item(39))));
        QVERIFY(!log->viewport()->rect().intersects(log->visualItemRect(log->item(0))));   // scrolled down to it
        QListWidget* list = c().List1;
        // QRect's bottom is the last line inside the rectangle, so the next row starts one below
        // it. A gap or an overlap means rows were added without being laid out.
        for (int k = 1; k < 40; ++k)
            QCOMPARE(list->visualItemRect(list->item(k)).top(), list->visualItemRect(list->item(k - 1)).bottom() + 1);
        // A window left with updates switched off after a run would no longer repaint.
        QVERIFY(m_w->centralWidget()->updatesEnabled());
    }

    void pingMeasuredWhileADialogIsOpen()
    {
        // A dialog opened during the echo wait runs inside it for two seconds; the round trip is
        // still the reply's own 150 ms.
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        Peers::Topology t;
        // The process id in the name keeps two test processes running at once from using the same
        // one.
        QVERIFY(t.up(QStringLiteral("zrd%1").arg(::getpid()), 0));
        Peers::Process responder;
        QVERIFY(Peers::startEchoResponder(responder, t, QStringLiteral("150")));
        // Entered before the new window is opened below, so that the window and its run work
        // inside the namespace from the start.
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        writeFile(QStringLiteral("Zentrova.fav"), (t.server + QStringLiteral("\r\nSlow one\r\n")).toLatin1());
        delete m_w;
        openWindow();
        c().Text4->setText(QStringLiteral("100"));   // above it: logged, not queried
        // The callback runs while the prompt is open, so the dialog lasts two seconds. The
        // expectation has to be in place before the timer below opens the dialog from inside the
        // run.
        m_prompts->expect(QStringLiteral("not available yet"), Prompts::Answer::Ok, [] { QTest::qWait(2000); });
        QTimer::singleShot(20, m_w, [this] { m_w->mnuupdmaster_Click(); });
        m_w->Command8_Click();
        QCOMPARE(texts(c().lbReturn).size(), 1);
        const QString line = c().lbReturn->item(0)->text();
        const QString prefix = QStringLiteral("Reply from %1: time =").arg(t.server);
        QVERIFY2(line.startsWith(prefix) && line.endsWith(QStringLiteral("ms. TTL=90")), qPrintable(line));
        // Takes what stands before the first "m": "150ms. TTL=90" gives 150. Text that is not a
        // number gives 0 and fails the range check.
        const int ms = line.mid(prefix.size()).section(QLatin1Char('m'), 0, 0).toInt();
        qInfo("%s", qPrintable(line));
        // The reply's own time, not the dialog's two seconds.
        QVERIFY2(ms >= 149 && ms < 150 + 500, qPrintable(line));
    }

    // An empty linePing means the server must be logged but not listed; recordPing then plays no
    // part.
    void regularPingAverages_data()
    {
        QTest::addColumn<QList<EchoReply>>("replies");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("linePing");
        QTest::addColumn<int>("recordPing");
        QTest::newRow("40 41 42") << QList<EchoReply>{reply(40), reply(41), reply(42)}
                                  << "Reply from Fav 127.0.0.5: time =41ms. TTL=90"
                                  << "041" << 41;
        // A lost reply with status 0 is left out of the average: (45 + 46) / 2 = 45.5. The log and
        // the row show 45, the record holds 46, so the two are not rounded alike.
        QTest::newRow("45 46 and a lost one with status 0")
            << QList<EchoReply>{reply(45), reply(46), reply(0, 0, false)}
            << "Reply from Fav 127.0.0.5: time =45ms. TTL=90"
            << "045" << 46;
        // A lost reply with an error status fails the whole server, although two of three were
        // answered.
        QTest::newRow("40 41 and a timed-out one")
            << QList<EchoReply>{reply(40), reply(41), reply(0, IpStatus::TimedOut, false)}
            << "Reply from 127.0.0.5: Failed code = 11010"
            << "" << 0;
        // Something did reply, but with an error status, so the 3 ms must not be taken for the
        // server's ping.
        QTest::newRow("router answered") << QList<EchoReply>{reply(3, IpStatus::TtlExpiredTransit),
                                                             reply(3, IpStatus::TtlExpiredTransit),
                                                             reply(3, IpStatus::TtlExpiredTransit)}
                                         << "Reply from 127.0.0.5: Failed code = 11013"
                                         << "" << 0;
        // The limit is inclusive: an average of exactly 230 is still queried and listed.
        QTest::newRow("equal to the limit")
            << QList<EchoReply>{reply(230), reply(230), reply(230)} << "Reply from Fav 127.0.0.5: time =230ms. TTL=90"
            << "230" << 230;
        // (230 + 231 + 231) / 3 = 230.67. The log shows 230, yet the server counts as above the
        // limit, so the decision does not rest on the number shown.
        QTest::newRow("above the limit") << QList<EchoReply>{reply(230), reply(231), reply(231)}
                                         << "Reply from 127.0.0.5: time =230ms. TTL=90"
                                         << "" << 0;
    }
    void regularPingAverages()
    {
        QFETCH(QList<EchoReply>, replies);
        QFETCH(QString, log);
        QFETCH(QString, linePing);
        QFETCH(int, recordPing);
        ScriptedEcho echo;
        echo.replies = replies;
        // Only reached if the run asks more often than there are scripted replies; the timeout
        // then spoils the expected log.
        echo.fallback = [](const ScriptedEcho::Request&) { return EchoReply{false, 0, IpStatus::TimedOut, 0}; };
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.5:27913\r\nMy first\r\n");
        delete m_w;
        openWindow();
        // Leaves quick ping, the mode a new window starts in, which sends one request a server.
        // Without this step the second and third replies would never be used.
        c().mnuqp[1]->trigger();
        m_w->Command8_Click();
        QCOMPARE(texts(c().lbReturn), QStringList{log});
        QCOMPARE(c().Statusbar->text(), QStringLiteral("Done..."));
        if (linePing.isEmpty()) {
            QCOMPARE(c().List1->count(), 0);
            QCOMPARE(programState().ServerCount, 0);
        } else {
            QCOMPARE(c().List1->count(), 1);
            // The first six characters are the three-digit ping and the favourite mark.
            QCOMPARE(c().List1->item(0)->text().left(6), linePing + QStringLiteral(" -*"));
            QCOMPARE(programState().ServerTable[1].ping, recordPing);
        }
        for (const auto& r : echo.requests) {
            QCOMPARE(r.timeoutMs, 200);
            QCOMPARE(r.ttl, quint8(90));
            QCOMPARE(r.payload, QByteArray("Server please echo this back."));
            QCOMPARE(r.destination, AddrToLong(QStringLiteral("127.0.0.5")));
        }
        // At most three, not exactly three, so that a run may stop asking once a server has
        // failed.
        QVERIFY(echo.requests.size() <= 3);
        // One open and one close for the run, however many requests it sent.
        QCOMPARE(echo.opens, 1);
        QCOMPARE(echo.closes, 1);
    }

    void ipv6FavouritesAreSkippedWithACount()
    {
        // This window keeps four-byte addresses: IPv6 favourites are left to the browser, counted,
        // and stay in the file.
        const QByteArray favs = "[::1]:27913\r\nSix\r\n127.0.0.5:27913\r\nMy first\r\n::1\r\nBare six\r\n";
        writeFile(QStringLiteral("Zentrova.fav"), favs);
        ScriptedEcho echo;
        echo.fallback = [](const ScriptedEcho::Request& r) {
            return EchoReply{true, r.destination, IpStatus::Success, 12};
        };
        delete m_w;
        openWindow();
        m_w->Command8_Click();
        // The notice comes once, after the replies, with the count of all skipped entries.
        QCOMPARE(texts(c().lbReturn),
                 (QStringList{QStringLiteral("Reply from Fav 127.0.0.5: time =12ms. TTL=") + c().txTTL->text(),
                              QStringLiteral("2 IPv6 favourites skipped: only the server browser asks IPv6 servers")}));
        QCOMPARE(c().List1->count(), 1);
        for (const auto& r : echo.requests)
            QCOMPARE(r.destination, AddrToLong(QStringLiteral("127.0.0.5")));
        // Byte for byte, so skipping an entry must not drop it from the file or rewrite its line
        // endings.
        QCOMPARE(readFile(QStringLiteral("Zentrova.fav")), favs);

        // And the list's IPv6 lines: skipped and counted the same way, not failed pings.
        writeFile(m_web.filePath(QStringLiteral("six.txt")), "[fd46:3::10]:27910\n127.0.0.2:27910\nfd46:3::11\n");
        c().Text1->setEditText(m_http.url(QStringLiteral("six.txt")));
        m_w->Command2_Click();
        const QStringList log = texts(c().lbReturn);
        // Looked up with contains, because this run pings the favourites as well and their lines
        // stand in the same log.
        QVERIFY2(log.contains(QStringLiteral("2 IPv6 list servers skipped: only the server browser asks IPv6 servers")),
                 qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY2(!log.join(QLatin1Char('\n')).contains(QStringLiteral("Failed code")),
                 qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(log.contains(QStringLiteral("Reply from 127.0.0.2: time =12ms. TTL=") + c().txTTL->text()));
    }

    void quickPingSendsOneRequestAndTtlIsClamped()
    {
        ScriptedEcho echo;
        // 300 does not fit the one-byte TTL of a request, where it would wrap to 44. The request
        // has to go out with 255, while the log repeats the 300 as typed.
        c().txTTL->setText(QStringLiteral("300"));
        m_w->Command8_Click();
        QCOMPARE(echo.requests.size(), 2);   // one per favourite
        QCOMPARE(echo.requests[0].ttl, quint8(255));
        QCOMPARE(c().lbReturn->item(0)->text(), QStringLiteral("Reply from Fav 127.0.0.5: time =1ms. TTL=300"));
    }

    void fullRunOrderProgressAndBusyState()
    {
        ScriptedEcho echo;
        QList<int> progress;
        bool busy = true;
        // Called for each request, so it sees the window in mid-run. The state is gathered in
        // busy, where one wrong moment stays false to the end; the check itself comes after the
        // run.
        echo.fallback = [&](const ScriptedEcho::Request& r) {
            busy = busy && busyStateHolds() && c().Shape1->isVisible() && c().Shape2->isVisible();
            progress << c().Shape2->width();
            return EchoReply{true, r.destination, IpStatus::Success, 5};
        };
        m_w->Command2_Click();
        QVERIFY(busy);
        QVERIFY(idleStateHolds());
        const int full = c().Shape1->width();
        // Bar widths as each of the five requests begins: the two favourites do not move it, and
        // the list servers find 0, one third and two thirds. With a full width of 300 that is 0,
        // 0, 0, 100, 200.
        QCOMPARE(progress, (QList<int>{0, 0, 0, full / 3, full * 2 / 3}));
        QCOMPARE(c().Shape2->width(), full);   // full after the third list server
        QCOMPARE(c().List1->count(), 5);
        QCOMPARE(c().lbReturn->item(0)->text(), QStringLiteral("Reply from Fav 127.0.0.5: time =5ms. TTL=90"));
    }

    void favouritesOnlyWithoutFavourites()
    {
        // A missing favourites file is no error: the run ends as usual, with no request and no
        // prompt expected.
        QFile::remove(QStringLiteral("Zentrova.fav"));
        delete m_w;
        openWindow();
        ScriptedEcho echo;
        m_w->Command8_Click();
        QCOMPARE(c().Statusbar->text(), QStringLiteral("Done..."));
        QCOMPARE(c().List1->count(), 0);
        QCOMPARE(echo.requests.size(), 0);
        QVERIFY(idleStateHolds());
    }

    void invalidUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << "no-slashes-here" << false;
        QTest::newRow("Yes") << "no-slashes-here" << true;
        // These have slashes and a port but an empty host, and must be refused like text that is
        // no URL at all.
        QTest::newRow("a port but no host") << "http://:8080/list.txt" << false;
        QTest::newRow("a port but no host, no path") << "http://:80" << false;
    }
    void invalidUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, yes);
        ScriptedEcho echo;
        c().Text1->setEditText(url);
        m_prompts->expect(QStringLiteral("Invalid URL supplied."));
        // Expected in the order they appear: first the problem, then the question whether to go
        // on.
        m_prompts->expect(Continue, yes ? Prompts::Answer::Yes : Prompts::Answer::No);
        m_w->Command2_Click();
        QCOMPARE(m_prompts->shown.last().icon, Prompts::Icon::Question);
        QCOMPARE(m_prompts->shown.last().buttons, Prompts::Buttons::YesNo);
        QVERIFY(idleStateHolds());
        if (yes) {
            QCOMPARE(c().Statusbar->text(), QStringLiteral("Done..."));
            QCOMPARE(c().List1->count(), 2);   // the favourites only
        } else {
            // After No the status text stays at the download step. No echo was sent either, so the
            // favourites are pinged only after the download has been dealt with.
            QCOMPARE(c().Statusbar->text(), QStringLiteral("Retreiving List...."));
            QCOMPARE(echo.requests.size(), 0);
        }
    }

    void refusedConnection()
    {
        ScriptedEcho echo;
        // Listening and closing again yields a port that was free a moment ago, so a connection to
        // it is refused at once. The number is read before close(), after which serverPort() would
        // be 0.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        c().Text1->setEditText(QStringLiteral("http://127.0.0.1:%1/list.txt").arg(port));
        m_prompts->expect(QStringLiteral("problem getting list of server"));
        m_prompts->expect(Continue, Prompts::Answer::Yes);
        m_w->Command2_Click();
        QCOMPARE(c().Statusbar->text(), QStringLiteral("Done..."));
        QCOMPARE(c().List1->count(), 2);
    }

    void emptyList()
    {
        ScriptedEcho echo;
        c().Text1->setEditText(m_http.url(QStringLiteral("empty.txt")));
        // Checked while the prompt is open, because the byte count is gone by the end of the run:
        // the status text then repeats the prompt.
        m_prompts->expect(QStringLiteral("No sites from web source list"), Prompts::Answer::Ok, [this] {
            QCOMPARE(c().Statusbar->text(), QStringLiteral("Connection closed...0 bytes received."));
        });
        m_prompts->expect(Continue, Prompts::Answer::No);
        m_w->Command2_Click();
        QCOMPARE(c().Statusbar->text(), QStringLiteral("No sites from web source list"));
        QVERIFY(idleStateHolds());
    }

    void cancelDuringTheFavouritesPass()
    {
        ScriptedEcho echo;
        echo.fallback = [&](const ScriptedEcho::Request& r) {
            // Pressed from inside the first echo, whose reply is still used: that server ends up
            // in the list and the cancel takes effect from the next one on.
            m_w->Command1_Click();
            return EchoReply{true, r.destination, IpStatus::Success, 5};
        };
        m_w->Command2_Click();
        QCOMPARE(echo.requests.size(), 1);   // the rest of the favourites and every list server skipped
        QCOMPARE(c().List1->count(), 1);
        QCOMPARE(c().Statusbar->text(), QStringLiteral("Done..."));
        QVERIFY(idleStateHolds());
    }

    void cancelDuringAStalledDownload()
    {
        ScriptedEcho echo;
        // The system completes the connection for a listening socket even though nothing here
        // accepts it, so the client connects and then waits for an answer that never comes.
        QTcpServer stalled;   // accepts and never answers
        QVERIFY(stalled.listen(QHostAddress::LocalHost));
        c().Text1->setEditText(QStringLiteral("http://127.0.0.1:%1/list.txt").arg(stalled.serverPort()));
        // Can only fire because the run handles events while it waits for the download.
        QTimer::singleShot(300, m_w, [this] { m_w->Command1_Click(); });
        QElapsedTimer t;
        t.start();
        m_w->Command2_Click();
        QVERIFY(t.elapsed() < 5000);
        // Cancelling is not a failed download: no prompt is scripted, and the favourites are not
        // pinged afterwards.
        QCOMPARE(c().Statusbar->text(), QStringLiteral("Done..."));
        QCOMPARE(echo.requests.size(), 0);
        QVERIFY(idleStateHolds());
    }

    void cancelDuringAnEndlessListFreesIt()
    {
        ScriptedEcho echo;
        Peers::ListServer endless;   // a list that never ends
        c().Text1->setEditText(endless.url());
        bool sawLines = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, m_w, [&] {
            // More than 1000 entries while the run is still going shows that lines are taken in as
            // they arrive. sawLines keeps the poll from pressing cancel again.
            if (c().lbHost->count() > 1000 && !sawLines) {
                sawLines = true;
                m_w->Command1_Click();
            }
        });
        poll.start(5);
        QElapsedTimer t;
        t.start();
        m_w->Command2_Click();
        QVERIFY(sawLines);
        QVERIFY(t.elapsed() < 10000);
        // The lines already taken in must be dropped on cancel, not kept until the next run.
        QCOMPARE(c().lbHost->count(), 0);
        QCOMPARE(echo.requests.size(), 0);
        QVERIFY(idleStateHolds());
    }

    void closingDuringARunEndsIt()
    {
        ScriptedEcho echo;
        QTcpServer stalled;
        QVERIFY(stalled.listen(QHostAddress::LocalHost));
        c().Text1->setEditText(QStringLiteral("http://127.0.0.1:%1/list.txt").arg(stalled.serverPort()));
        bool refused = false;
        // close() returns false when the window declines it, which is what a run in progress must
        // cause.
        QTimer::singleShot(200, m_w, [&] { refused = !m_w->close(); });
        QTimer::singleShot(400, m_w, [this] {
            m_w->Command1_Click();
            m_w->close();
        });
        m_w->Command2_Click();
        QVERIFY(refused);
        QVERIFY(Wait::closing());
        // The flag is not part of the window and outlives it, so it is put back for whatever runs
        // next in this process.
        Wait::setClosing(false);
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestRefresh)
#include "test_refresh.moc"
