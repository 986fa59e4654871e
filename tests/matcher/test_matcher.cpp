// The Ping Matcher window: layout arithmetic, fill and sorts, and the probing run with a
// scripted echo, the real one on loopback, and real routers in namespaces (as root).
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "state/Wait.h"
#include "matcher/MatchGrid.h"
#include "matcher/frmMatch.h"
#include "favorites/ListFileCommands.h"
#include "favorites/ListFileDialogs.h"
#include <QTemporaryDir>
#include "net/ZentrovaMod.h"
#include "support/Peers.h"
#include "support/ScriptedEcho.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QHeaderView>
#include <QtTest>

using namespace ZentrovaMod;

namespace {
// Fills the matcher data: `players` lists of the given servers; values[p][s] = {hops, ping}.
void loadData(const QStringList& addresses, const QList<QList<QPair<int, int>>>& values)
{
    // This overwrites the matcher part of the shared program state, so a test calls it before it
    // builds its frmMatch. Each inner list of `values` needs at least one pair per address, since
    // it is indexed by the address's position.
    ProgramState& s = programState();
    s.PlayerCount = static_cast<int>(values.size());
    s.MatchServerCount = static_cast<int>(addresses.size());
    // Players and servers count from 1: entry 0 of the names, of the records and of each row is an
    // empty filler, so PlayerRecords[2][1] is the second player's result for the first server.
    s.PlayerNames.assign(1, QString());
    s.PlayerRecords.assign(1, {});
    for (int p = 0; p < values.size(); ++p) {
        // Names are padded to 15 characters, and the grid's heading cells are compared with that
        // padding in place.
        s.PlayerNames.push_back(QStringLiteral("Player%1").arg(p + 1).leftJustified(15));
        std::vector<ServerRecord> row(1);
        for (int k = 0; k < addresses.size(); ++k) {
            ServerRecord r;
            // Only the first player's records carry address, port, name and version; later
            // players' records hold just hops and ping. A window that took the server's details
            // from any other player would find them empty.
            if (p == 0) {
                r.address = AddrToLong(addresses[k]);
                r.port = 27910;
                r.name = QStringLiteral("Server %1").arg(k + 1).leftJustified(50);
                r.version = QStringLiteral("3.20 ");
            }
            r.hops = values[p][k].first;
            r.ping = values[p][k].second;
            row.push_back(r);
        }
        s.PlayerRecords.push_back(row);
    }
}
QStringList column(MatchGrid* g, int col)
{
    QStringList out;
    // Row 0 holds the headings and is skipped, so element i of the result belongs to grid row i +
    // 1.
    for (int r = 1; r < g->rows(); ++r)
        out << g->text(r, col);
    return out;
}
}

// The tests share one program state, and each loads its own matcher data before opening a window.
// A run goes on inside cmdPing->click(), so scripted replies and expected prompts have to be set
// up before the click, and results can be checked as soon as it returns.
class TestMatcher : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;

private slots:
    void init() { TestPrompts::begin(m_prompts); }
    void cleanup() { TestPrompts::end(m_prompts); }

    void headerRowAndNamesStayInViewScrolledToTheEnd()
    {
        QStringList addresses;
        QList<QPair<int, int>> a, b, c;
        // Forty rows are enough to make the grid scroll vertically.
        for (int k = 0; k < 40; ++k) {
            addresses << QStringLiteral("10.0.1.%1").arg(k + 1);
            a << qMakePair(k % 5 + 1, 10 + k);
            b << qMakePair(2, 20 + k);
            c << qMakePair(3, 30 + k);
        }
        loadData(addresses, {a, b, c});
        frmMatch w(programState(), nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        MatchGrid* g = w.MSFlexGrid1;
        w.resize(260, w.height());   // narrower than the columns: the grid scrolls sideways too
        // The scroll range follows from the layout, which may settle only after events have been
        // handled, so this polls instead of checking once.
        QTRY_VERIFY(g->horizontalScrollBar()->maximum() > 0);
        g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
        g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
        QVERIFY(g->verticalScrollBar()->value() > 0 && g->horizontalScrollBar()->value() > 0);
        QHeaderView* header = g->horizontalHeader();
        QTableView* names = g->nameColumnView();
        const QRect vp = g->viewport()->geometry();
        // The headings stay along the top of the grid, the names along its left edge.
        QVERIFY(header->isVisible() && names->isVisible() && g->nameHeading()->isVisible());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: the viewport starts
        // directly below the header, with neither gap nor overlap.
        QCOMPARE(header->geometry().bottom() + 1, vp.top());
        QCOMPARE(names->geometry().left(), vp.left());
        QCOMPARE(names->width(), g->columnWidth(0));
        QCOMPARE(g->nameHeading()->geometry(),
                 QRect(header->geometry().topLeft(), QSize(g->columnWidth(0), header->height())));
        // Rows here are the model's, which leave out the heading row and count from 0: row 39 is
        // the fortieth server, at row 40 for text().
        auto shows = [](QTableView* v, int row, int col) {
            return v->viewport()->rect().intersects(v->visualRect(v->model()->index(row, col)));
        };
        // Column 0 holds the server names and columns 1 to 3 the three players, which puts the
        // Match Factor in column 4.
        const int factor = 3 + 1;
        // A section's viewport position turns negative once it is scrolled off to the left, so a
        // heading counts as shown if any part of it lies between 0 and the header's width.
        const auto headingShown = [&](int col) {
            const int x = header->sectionViewportPosition(col);
            return x + header->sectionSize(col) > 0 && x < header->width();
        };
        QVERIFY2(headingShown(factor), "Match Factor heading scrolled away");
        QVERIFY(headingShown(3));   // the last player's name
        QVERIFY2(shows(names, 39, 0), "the last server's name scrolled away");
        QVERIFY(!shows(names, 0, 0));   // the first one scrolled up out of view
        // What is drawn there: the last names over the grid, the name column's heading over the header.
        QCOMPARE(g->childAt(QPoint(names->geometry().center().x(), names->geometry().bottom() - 5)), names->viewport());
        QCOMPARE(g->model()->headerData(factor, Qt::Horizontal).toString(), QStringLiteral("Match Factor"));
        QCOMPARE(g->text(0, factor), QStringLiteral("Match Factor"));
        // A wheel over the names scrolls the grid with them.
        names->verticalScrollBar()->setValue(0);
        // The link is tested from the names' side here; the scrolling above started from the
        // grid's own bar.
        QCOMPARE(g->verticalScrollBar()->value(), 0);
    }

    void windowArithmetic()
    {
        loadData({"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {{{1, 10}, {2, 20}, {3, 30}}});
        frmMatch w(programState(), nullptr);
        QCOMPARE(w.width(), 344);   // 5160 twips
        // One player gives four columns: server name, player, Match Factor and the hidden server
        // number. The four rows are the heading and three servers.
        QCOMPARE(w.MSFlexGrid1->columnCount(), 4);
        QCOMPARE(w.MSFlexGrid1->rows(), 4);
        QCOMPARE(w.MSFlexGrid1->width(), 246);
        QCOMPARE(w.MSFlexGrid1->columnWidth(0), 121);
        QCOMPARE(w.MSFlexGrid1->columnWidth(1), 53);
        QVERIFY(w.MSFlexGrid1->isColumnHidden(3));
        QCOMPARE(column(w.MSFlexGrid1, 3), (QStringList{"1", "2", "3"}));   // hidden, but keeps the numbers
        QCOMPARE(w.MSFlexGrid1->text(0, 0), QStringLiteral("Server Name"));
        QCOMPARE(w.MSFlexGrid1->text(0, 1), QStringLiteral("Player1        "));
        QCOMPARE(w.MSFlexGrid1->text(0, 2), QStringLiteral("Match Factor"));
        // The headings assistive technology reads: the heading row's, not numbers.
        QCOMPARE(w.MSFlexGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Server Name"));
        // The heading read out has its padding trimmed, while the cell above keeps all 15
        // characters.
        QCOMPARE(w.MSFlexGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Player1"));
        QCOMPARE(w.MSFlexGrid1->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Match Factor"));
        QCOMPARE(w.MSFlexGrid1->text(1, 0), QStringLiteral("Server 1").leftJustified(50) + " version:3.20 ");
        // With a single player there is nothing to differ from, so each factor is zero, written
        // without a leading 0.
        QCOMPARE(column(w.MSFlexGrid1, 2), (QStringList{".000", ".000", ".000"}));
        QVERIFY(!w.cmdSave->isVisible() && !w.Image1->isVisible());
        w.show();
        w.resize(300, w.height());
        // The grid keeps the same 98 pixels of margin as at the opening size, where 344 - 98 =
        // 246.
        QCOMPARE(w.MSFlexGrid1->width(), 300 - 98);   // narrowing the window narrows the grid

        loadData({"10.0.0.1"}, {{{1, 10}}, {{1, 10}}, {{1, 10}}});
        frmMatch three(programState(), nullptr);
        // Each player after the first widens window and grid alike by one 53 pixel column, here to
        // 450 and 352.
        QCOMPARE(three.width(), 344 + 2 * 53);
        QCOMPARE(three.MSFlexGrid1->width(), 246 + 2 * 53);
    }

    void fillAndSorts()
    {
        // Ten servers, two players; the factors differ so the sort order is known.
        QStringList addrs;
        QList<QPair<int, int>> a, b;
        for (int k = 1; k <= 10; ++k) {
            addrs << QStringLiteral("10.0.0.%1").arg(k);
            a << qMakePair(10, 50);
            // The second player's hops cycle by 4 and pings by 3. Server 2 gets 12 hops and 70 ms,
            // server 3 gets 13 and 50; the first player stays at 10 and 50.
            b << qMakePair(10 + (k % 4), 50 + 10 * (k % 3));
        }
        loadData(addrs, {a, b});
        frmMatch w(programState(), nullptr);
        MatchGrid* g = w.MSFlexGrid1;
        // Taken before any sorting, so element i belongs to server i + 1 and can be looked up
        // later by server number.
        const QStringList openingCells = column(g, 2);
        const QStringList openingFactors = column(g, 3);
        // The two values lie 2.020 apart, and the factor is half of that. With two players the
        // factor is column 3 and the server number column 4.
        QCOMPARE(g->text(2, 3), QStringLiteral("1.010"));   // 10/50 against 12/70: 10.050 and 12.070
        w.cmdSort->click();
        QStringList idx = column(g, 4);
        QList<double> factors;
        for (const QString& f : column(g, 3))
            factors << f.toDouble();
        // The texts are compared as numbers, in ascending order: the best match comes first.
        QVERIFY(std::is_sorted(factors.begin(), factors.end()));
        // Equal factors keep server order: servers 4 and 8 both give 0 hops and 0 ms apart... by index.
        for (int r = 1; r + 1 < g->rows(); ++r)
            if (g->text(r, 3) == g->text(r + 1, 3))
                QVERIFY(g->text(r, 4).toInt() < g->text(r + 1, 4).toInt());
        w.Option1[1]->click();
        // The first player has 50 ms on every server, so this holds whichever server the sort put
        // on top.
        QCOMPARE(g->text(1, 1), QStringLiteral("50"));
        w.Option1[0]->click();
        // The texts of the opening, now in Match Factor order.
        for (int r = 1; r < g->rows(); ++r) {
            // The hidden column moves with its row, so it still tells which server the row shows;
            // - 1 turns that number into an index into the saved columns.
            const int s = g->text(r, 4).toInt();
            QCOMPARE(g->text(r, 2), openingCells[s - 1]);
            QCOMPARE(g->text(r, 3), openingFactors[s - 1]);
        }
        // Sorting by the hidden numbers brings back the loaded order.
        w.RestoreServerOrder();
        QCOMPARE(column(g, 4), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    }

    void cancelClosesWhenIdle()
    {
        loadData({"10.0.0.1"}, {{{1, 10}}});
        frmMatch w(programState(), nullptr);
        w.show();
        // The same button only cancels while a run is going on; with none, it closes the window.
        w.cmbCancel->click();
        QVERIFY(!w.isVisible());
    }

    void scriptedRunCancelledDuringTheSecondServer()
    {
        loadData({"127.0.0.2", "127.0.0.3", "127.0.0.4"}, {{{3, 30}, {3, 30}, {3, 30}}});
        ScriptedEcho echo;
        frmMatch w(programState(), nullptr);
        const qint32 second = AddrToLong(QStringLiteral("127.0.0.3"));
        // Stays true only if the busy state holds at every request, not just at the last one.
        bool busy = true;
        echo.fallback = [&](const ScriptedEcho::Request& r) {
            // The window is never shown in this test, so the picture is checked with
            // isVisibleTo(), which ignores that the window itself is hidden.
            busy = busy && w.MatchRunning && !w.cmdPing->isEnabled() && !w.fraCalcs->isEnabled()
                && w.Image1->isVisibleTo(&w);
            if (r.destination == second) {
                // The click arrives from inside the run, while cmdPing->click() is still on the
                // stack. The run has to notice it after this reply and send nothing more.
                w.cmbCancel->click();   // cancels, does not close
                return EchoReply{false, 0, IpStatus::TimedOut, 0};
            }
            return EchoReply{true, r.destination, IpStatus::Success, 7};
        };
        w.cmdPing->click();
        QVERIFY(busy);
        ProgramState& s = programState();
        // A cancelled run keeps the new player, with the results gathered so far; servers not
        // finished keep default records.
        QCOMPARE(s.PlayerCount, 2);
        QCOMPARE(s.PlayerRecords[2][1].hops, 1);
        QCOMPARE(s.PlayerRecords[2][1].ping, 7);
        QCOMPARE(s.PlayerRecords[2][2], ServerRecord{});
        QCOMPARE(s.PlayerRecords[2][3], ServerRecord{});
        QCOMPARE(echo.requests.size(), 3 + 1 + 1);   // three pings and one hop request, then one to the second
        // Pings go out with a TTL high enough to reach the server; the hop count starts afresh at
        // TTL 1 with a longer timeout. The first reply already comes from the destination, which
        // makes it 1 hop.
        QCOMPARE(echo.requests[0].ttl, quint8(250));
        QCOMPARE(echo.requests[0].timeoutMs, 200);
        QCOMPARE(echo.requests[3].ttl, quint8(1));
        QCOMPARE(echo.requests[3].timeoutMs, 2700);
        QCOMPARE(s.PlayerNames[2], QString());   // no name asked
        QVERIFY(w.cmdSave->isHidden());
        QVERIFY(!w.MatchRunning && !w.MatchCancel);
        QCOMPARE(w.MSFlexGrid1->columnCount(), 5);
        // The cell joins hops and ping with a point: 1 hop and 7 ms. It is not a decimal fraction.
        QCOMPARE(w.MSFlexGrid1->text(1, 2), QStringLiteral("1.7"));
        QVERIFY(w.cmdPing->isEnabled());
    }

    void closeBoxDuringARunCancelsThenCloses()
    {
        loadData({"127.0.0.2", "127.0.0.3"}, {{{3, 30}, {3, 30}}});
        ScriptedEcho echo;
        frmMatch w(programState(), nullptr);
        w.show();
        bool refused = false;
        echo.fallback = [&](const ScriptedEcho::Request&) {
            // close() returns false when the window ignores the close event. Nothing calls it
            // again, yet the window is gone after the run: the refused request is remembered and
            // carried out when the run ends.
            refused = !w.close();   // refused while the run goes on
            return EchoReply{false, 0, IpStatus::TimedOut, 0};
        };
        w.cmdPing->click();
        QVERIFY(refused);
        QCOMPARE(echo.requests.size(), 1);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.MatchRunning);
    }

    void scriptedRunAsksTheName()
    {
        loadData({"127.0.0.2"}, {{{3, 30}}});
        ScriptedEcho echo;
        frmMatch w(programState(), nullptr);
        // An empty answer is replaced by "Unknown", padded to 15 characters like any other name.
        m_prompts->expectInput(QStringLiteral("Give me your name:"), QString());
        w.cmdPing->click();
        QCOMPARE(m_prompts->shown[0].caption, QStringLiteral("Name"));
        QCOMPARE(programState().PlayerNames[2], QStringLiteral("Unknown        "));
        QCOMPARE(w.MSFlexGrid1->text(0, 2), QStringLiteral("Unknown        "));
        // Saving is offered after a completed run, whereas a cancelled one leaves the button
        // hidden.
        QVERIFY(!w.cmdSave->isHidden());
        QVERIFY(w.MSFlexGrid1->isColumnHidden(4));
    }

    void realRunOnLoopbackThroughTheMainWindow()
    {
        if (!Peers::isRoot())
            QSKIP("the real echo service needs root here");
        // One player, two servers in a file; "&Load" opens the matcher; "Ping" adds this machine.
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        loadData({"127.0.0.2", "127.0.0.3"}, {{{4, 40}, {5, 50}}});
        frmZentrova main(programState());
        ServerRecord kept;
        kept.name = QStringLiteral("main list");
        programState().appendServer(kept);
        main.controls().List1->addItem(QStringLiteral("000 - main list"));
        const QString file = dir.filePath(QStringLiteral("one.Qrx"));
        // Prompts are answered from what was queued beforehand, so the file name must be expected
        // before the save asks for it.
        m_prompts->expectFile(file);
        ListFileDialogs::saveLists(ListFile::fromMatcher(programState()), nullptr);
        // Clears the matcher data, so that what the matcher shows afterwards can only have come
        // from the file. The main list's server goes with it and is put back.
        resetProgramState();
        programState().appendServer(kept);
        // Both answers are queued up front because loading, probing and naming all happen within
        // the one mnufileload_Click() below: first the file, then the name.
        m_prompts->expectFile(file);
        m_prompts->expectInput(QStringLiteral("Give me your name:"), QStringLiteral("Alice"));
        int columns = 0;
        QString header;
        main.onMatcherShown = [&](frmMatch& m) {
            // Returns when the run is over, so the Cancel click further down finds the window idle
            // and closes it. The grid's values are copied out before that.
            m.cmdPing->click();
            columns = m.MSFlexGrid1->columnCount();
            header = m.MSFlexGrid1->text(0, 2);
            m.cmbCancel->click();
        };
        main.mnufileload_Click();
        ProgramState& s = programState();
        QCOMPARE(s.PlayerCount, 2);
        QCOMPARE(columns, 5);
        QCOMPARE(header, QStringLiteral("Alice          "));
        // Loopback answers within a millisecond, and a 0 ms ping has no hop phase; one echo of a
        // loaded machine's that took a millisecond starts it, and it counts this machine's one hop.
        const ServerRecord& mine = s.PlayerRecords[2][1];
        QVERIFY2(mine.hops == 0 || mine.hops == 1, qPrintable(QString::number(mine.hops)));
        QVERIFY(mine.ping <= 1);
        if (mine.hops == 0)
            QCOMPARE(mine.ping, 0);
        QCOMPARE(s.ServerCount, 1);   // the main window's list is untouched
        QCOMPARE(main.controls().List1->count(), 1);
    }

    void realRunCountsHopsThroughARouter()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        Peers::Topology t;
        // The process id in the name keeps the namespaces of test runs at the same time apart.
        QVERIFY(t.up(QStringLiteral("ztm%1").arg(::getpid()), 1));
        const QString srv = t.ns(QStringLiteral("s"));
        // The server's kernel would answer an echo at once, ahead of the responder's 5 ms delay,
        // and the ping would fall below the range checked at the end.
        QCOMPARE(Peers::run(QStringLiteral("ip"),
                            {"netns", "exec", srv, "sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"}),
                 0);
        Peers::Process responder;
        QVERIFY(responder.start(QStringLiteral("ip"),
                                {"netns", "exec", srv, Peers::toolPath(QStringLiteral("echo-responder")), "--delays",
                                 "5", "--lifetime", "60"},
                                QStringLiteral("ready")));
        // The probes must leave from this namespace, so the object has to outlive the run.
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        loadData({t.server}, {{{9, 90}}});
        frmMatch w(programState(), nullptr);
        m_prompts->expectInput(QStringLiteral("Give me your name:"), QStringLiteral("Bob"));
        w.cmdPing->click();
        const ServerRecord& r = programState().PlayerRecords[2][1];
        // One router lies between: an echo with TTL 1 expires there, and one with TTL 2 reaches
        // the server.
        QCOMPARE(r.hops, 2);
        // The responder's delay sets the lower bound of 5 ms; the other 3 ms are room for the path
        // and scheduling.
        QVERIFY2(r.ping >= 5 && r.ping <= 8, qPrintable(QString::number(r.ping)));
    }
};

// The windows under test are widgets and need a QApplication, which this macro creates when Qt
// Widgets is in use.
QTEST_MAIN(TestMatcher)
#include "test_matcher.moc"
