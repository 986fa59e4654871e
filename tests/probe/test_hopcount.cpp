// "Count Hops": through real routers in namespaces (as root), and with a scripted echo for the
// time rules.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "widgets/ListBox.h"
#include "state/Wait.h"
#include "net/ZentrovaMod.h"
#include "support/Peers.h"
#include "support/ScriptedEcho.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace ZentrovaMod;

namespace {
const QString Sure = QStringLiteral("This may take a long time.  Are you sure?");
// Copies the rows in order, so a whole log can be compared or joined at once.
QStringList texts(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}
}

// Each test lists servers with addServer(), runs count(), then compares three places that must be
// kept in step: the log in lbReturn, the record in ServerTable and the row text in List1.
class TestHopCount : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;
    // Valid just between init() and cleanup(), which QtTest runs around every test, so no test
    // sees another's window.
    frmZentrova* m_w = nullptr;
    MainControls& c() { return m_w->controls(); }

    // A listed server as a refresh leaves it: record and 90-character row.
    void addServer(const QString& address, bool favoriteRow, qint16 favoriteFlag, int oldHops = 0)
    {
        ServerRecord r;
        r.address = AddrToLong(address);
        r.port = 27910;
        // The flag in the record and the marker in the row are set separately, so that a test can
        // make them disagree.
        r.favorite = favoriteFlag;
        r.hops = oldHops;
        // Must come before the row is built: afterwards ServerCount is the index of the new
        // record, starting at 1, and both the row text and the item data use it.
        programState().appendServer(r);
        const QString line = ServerLine::build(programState().ServerCount, favoriteRow,
                                               address + QStringLiteral(":27910"), QStringLiteral("Server"),
                                               QStringLiteral("3.20"), QStringLiteral("q2dm1"), QStringLiteral("1/8"));
        // Sorting may put the row anywhere, so the item data, not the position, ties it to its
        // record.
        ListBox::setItemData(c().List1, ListBox::addSorted(c().List1, line), programState().ServerCount);
    }
    void count()
    {
        // The answer has to be queued before the click, because the handler asks while it runs.
        m_prompts->expect(Sure, Prompts::Answer::Yes);
        // Calling the handler directly bypasses the button's state, so it is set by hand as a real
        // click would need it.
        c().Command7->setEnabled(true);
        // Returns when the whole count is over, so callers can check the results straight away.
        m_w->Command7_Click();
    }

private slots:
    void init() { m_w = TestWindow::open(m_prompts); }
    void cleanup() { TestWindow::close(m_w, m_prompts); }

    void answeringNoDoesNothing()
    {
        ScriptedEcho echo;
        // With a server listed, the absence of requests comes from the answer and not from an
        // empty list.
        addServer(QStringLiteral("127.0.0.2"), false, 0);
        m_prompts->expect(Sure, Prompts::Answer::No);
        m_w->Command7_Click();
        QCOMPARE(m_prompts->shown[0].caption, QStringLiteral("Are you sure?"));
        QCOMPARE(c().Statusbar->text(), QStringLiteral("Done..."));
        QCOMPARE(echo.requests.size(), 0);
    }

    void throughRealRouters_data()
    {
        QTest::addColumn<int>("routers");
        QTest::newRow("one router") << 1;
        QTest::newRow("three routers") << 3;
    }
    void throughRealRouters()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        QFETCH(int, routers);
        Peers::Topology t;
        // The process id in the name keeps parallel runs apart.
        QVERIFY(t.up(QStringLiteral("zth%1").arg(::getpid()), routers));
        // Declared after the topology and so destroyed before it.
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        addServer(t.server, false, 0);
        count();
        // The server itself is the last hop: one router gives 2, three give 4.
        const int hops = routers + 1;
        QStringList expected;
        for (int k = 0; k < routers; ++k)
            expected << QStringLiteral("Trace Route: Hop %1 %2 time=").arg(k + 1).arg(t.routers[k]);
        expected << QStringLiteral("Trace Route: Hop %1 %2 time=").arg(hops).arg(t.server);
        const QStringList log = texts(c().lbReturn);
        QCOMPARE(log.size(), expected.size());
        for (int k = 0; k < log.size(); ++k) {
            // The measured time varies, so just the text around it is compared.
            QVERIFY2(log[k].startsWith(expected[k]) && log[k].endsWith(QStringLiteral(" ms.")), qPrintable(log[k]));
        }
        QCOMPARE(programState().ServerTable[1].hops, hops);
        // Seven characters from column 58 hold the hop count, " -   2 " for one router; the row
        // must keep its 90 characters, as the other columns are found by position too.
        QCOMPARE(c().List1->item(0)->text().mid(58, 7), QStringLiteral(" -   %1 ").arg(hops));
        QCOMPARE(c().List1->item(0)->text().size(), 90);
        QCOMPARE(c().Statusbar->text(), QStringLiteral("Done..."));
        QVERIFY(!c().lbHops->isHidden());
        QVERIFY(!c().Command1->isEnabled() && c().Command7->isEnabled() && c().Command2->isEnabled());
    }

    void favouriteRefreshDuringTheCountKeepsItsOwnHandle()
    {
        // "Fav Refresh" is not disabled while hops are counted. It runs inside the count's wait
        // and closes its own echo handle; the count must go on with its own.
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zhf%1").arg(::getpid()), 3));
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        c().lbFav->addItem(t.client);   // pinged at once; a limit below any ping skips its query
        c().Text4->setText(QStringLiteral("-1"));
        addServer(t.server, false, 0);
        bool refreshed = false;
        // No events are processed between here and count(), so the timer fires inside the count's
        // own wait and the refresh runs nested in it.
        QTimer::singleShot(0, m_w, [&] {
            m_w->Command8_Click();
            refreshed = true;
        });
        QElapsedTimer clock;
        clock.start();
        count();
        // Without this the test could pass with no refresh having run during the count.
        QVERIFY(refreshed);
        const QStringList log = texts(c().lbReturn);
        QVERIFY2(!log.isEmpty() && log.last().startsWith(QStringLiteral("Trace Route: Hop 4 %1 time=").arg(t.server)),
                 qPrintable(log.join(QLatin1Char('|'))));
        QVERIFY2(!log.join(QLatin1Char('|')).contains(QLatin1String("*.*.*.*")),
                 qPrintable(log.join(QLatin1Char('|'))));
        // A silent hop costs two tries of 2.7 s, or 5.4 s, so finishing within 4 s rules one out.
        QVERIFY(clock.elapsed() < 4000);
    }

    void limitOfOne()
    {
        ScriptedEcho echo;
        const qint32 router = AddrToLong(QStringLiteral("10.0.0.1"));
        // Answers as a router every time, so the server is never reached and the limit in txTTL
        // has to end the trace.
        echo.fallback = [router](const ScriptedEcho::Request&) {
            return EchoReply{true, router, IpStatus::TtlExpiredTransit, 3};
        };
        addServer(QStringLiteral("127.0.0.2"), false, 0);
        addServer(QStringLiteral("127.0.0.3"), false, 0);
        c().txTTL->setText(QStringLiteral("1"));
        count();
        QCOMPARE(texts(c().lbReturn),
                 (QStringList{QStringLiteral("Trace Route: Hop 1 10.0.0.1 time=3 ms."),
                              QStringLiteral("Trace Route: Hop 1 10.0.0.1 time=3 ms.")}));
        // The limit is stored as the hop count although the server itself did not answer.
        QCOMPARE(programState().ServerTable[1].hops, 1);
        QCOMPARE(programState().ServerTable[2].hops, 1);
        for (const auto& r : echo.requests)
            QCOMPARE(r.timeoutMs, 2700);
    }

    void silentRouterAndTheFiveSecondRule()
    {
        // Hop 1 never answers: tried twice (5.4 s), then a star line; hop 2 answers at once, but
        // past five seconds each pass also adds a star line, so the next request goes out with TTL 4.
        ScriptedEcho echo;
        // The five-second rule depends on elapsed time, so the scripted timeouts must really take
        // theirs.
        echo.takesTime = true;
        const qint32 server = AddrToLong(QStringLiteral("127.0.0.2"));
        // Used up in order: two timeouts for TTL 1, then the router, then the server.
        echo.replies = {EchoReply{false, 0, IpStatus::TimedOut, 0}, EchoReply{false, 0, IpStatus::TimedOut, 0},
                        EchoReply{true, AddrToLong(QStringLiteral("10.0.0.2")), IpStatus::TtlExpiredTransit, 1},
                        EchoReply{true, server, IpStatus::Success, 1}};
        addServer(QStringLiteral("127.0.0.2"), false, 0);
        count();
        QCOMPARE(texts(c().lbReturn),
                 (QStringList{QStringLiteral("Trace Route: Hop 1 *.*.*.* time=*** ms."),
                              QStringLiteral("Trace Route: Hop 2 10.0.0.2 time=1 ms."),
                              QStringLiteral("Trace Route: Hop 3 *.*.*.* time=*** ms."),
                              QStringLiteral("Trace Route: Hop 4 127.0.0.2 time=1 ms."),
                              QStringLiteral("Trace Route: Hop 5 *.*.*.* time=*** ms.")}));
        // Five log lines come from four requests: the star lines for hops 3 and 5 are added by the
        // clock, without a request of their own.
        QCOMPARE(echo.requests.size(), 4);
        QCOMPARE(echo.requests[0].ttl, quint8(1));
        QCOMPARE(echo.requests[1].ttl, quint8(1));
        QCOMPARE(echo.requests[2].ttl, quint8(2));
        QCOMPARE(echo.requests[3].ttl, quint8(4));
        // The star line added after the server's answer counts too, so 5 is stored and not 4.
        QCOMPARE(programState().ServerTable[1].hops, 5);
    }

    void favouriteMarkerRule()
    {
        ScriptedEcho echo;   // every target answers at once: one hop
        addServer(QStringLiteral("127.0.0.2"), true, 1);
        // The old value 7 differs from the counted 1, so a record that was left alone can be told
        // from one that was written.
        addServer(QStringLiteral("127.0.0.3"), true, 0, 7);   // marker and flag disagree
        addServer(QStringLiteral("127.0.0.4"), false, 1, 7);
        count();
        // The record takes the new count when marker and flag agree; with one of them missing it
        // keeps 7.
        QCOMPARE(programState().ServerTable[1].hops, 1);
        QCOMPARE(programState().ServerTable[2].hops, 7);
        QCOMPARE(programState().ServerTable[3].hops, 7);
        // The visible rows get the new count in all three cases, whatever happened to the record.
        for (int row = 0; row < 3; ++row)
            QCOMPARE(c().List1->item(row)->text().mid(58, 7), QStringLiteral(" -   1 "));
    }

    void cancelLeavesTheRemainingRows()
    {
        ScriptedEcho echo;
        // Cancels while the first request is still being answered, the point at which a user's
        // click could arrive during a wait.
        echo.fallback = [this](const ScriptedEcho::Request& r) {
            m_w->Command1_Click();
            return EchoReply{true, r.destination, IpStatus::Success, 1};
        };
        addServer(QStringLiteral("127.0.0.2"), false, 0);
        addServer(QStringLiteral("127.0.0.3"), false, 0);
        const QString second = c().List1->item(1)->text();
        count();
        // The server in progress is still finished and shown; the cancel takes effect before the
        // next row.
        QCOMPARE(c().List1->item(0)->text().mid(58, 7), QStringLiteral(" -   1 "));
        QCOMPARE(c().List1->item(1)->text(), second);
        QCOMPARE(programState().ServerTable[2].hops, 0);
        QCOMPARE(c().Statusbar->text(), QStringLiteral("Done..."));
        // The flag is back at 0 afterwards, so this cancel does not carry over into a later run.
        QCOMPARE(programState().CancelFlag, qint16(0));
    }
};

// Unlike the appless variant this creates an application object, which the widgets and timers
// need.
QTEST_MAIN(TestHopCount)
#include "test_hopcount.moc"
