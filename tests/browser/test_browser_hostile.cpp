// The browser against masters that no one should trust: endless answers, entries that are no
// server, one victim host on every port, pauses, names that are not found. What the browser sends
// is counted on the wire inside a namespace of the suite's own.
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/BrowserStatus.h"
#include "browser_ui/SourcesBar.h"
#include "browser/ServerTableModel.h"
#include "probe/ProbeEngine.h"
#include "serverlist/LanSearch.h"
#include "serverlist/MasterQuery.h"
#include "support/Files.h"
#include "widgets/ElidedLabel.h"
#include "widgets/SavedLayout.h"
#include <QHeaderView>
#include <QSplitter>
#include <QtEndian>
#include "widgets/Prompts.h"
#include "browser_ui/ServerDetails.h"
#include "support/Memory.h"
#include "support/Peers.h"
#include "support/ShownText.h"
#include "support/TestWindow.h"
#include "probe/HopEngine.h"
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUdpSocket>
#include <QAbstractItemModel>
#include <QTableView>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {
// QSettings cannot be copied; returning it like this builds it directly in the caller's variable.
// XDG_CONFIG_HOME points into the suite's own directory, so the file belongs to the suite and not
// to the user.
QSettings browserSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tarvenix"), QStringLiteral("browser"));
}

// The path is joined from string literals at compile time, so the macro has to be a quoted string.
QString script(const char* name) { return QStringLiteral(ZENTROVA_SOURCE_DIR "/tests/support/") + QLatin1String(name); }

}

// Each test gets an empty work directory, no saved settings and scripted prompts from init(),
// starts the masters and servers it needs as separate processes, and opens the window last.
// Settings and favourites are written before openWindow(), so they are in place whenever the
// window reads them.
class TestBrowserHostile : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // The current directory of one test. The favourites file is written under a relative name and
    // so lands here, where the next test does not find it.
    std::unique_ptr<QTemporaryDir> m_work;
    // Set by TestPrompts::begin in init() and handed back to TestPrompts::end in cleanup().
    ScriptedPrompts* m_prompts = nullptr;
    // Owned by the suite and deleted in cleanup(), which Qt Test also runs after a failed test. It
    // stays null in tests that open no window.
    BrowserWindow* m_w = nullptr;

    // Leaves the masters as the one source switched on among the three set here. A test that wants
    // favourites changes the boxes afterwards. A QVERIFY that fails in here ends this helper, not
    // the test.
    void openWindow()
    {
        m_w = new BrowserWindow;
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w));
        m_w->sourcesBar()->useList->setChecked(false);
        m_w->sourcesBar()->useFavorites->setChecked(false);
        m_w->sourcesBar()->useMasters->setChecked(true);
    }
    // Takes an enabled "Refresh all" as the sign that the refresh is over, so it has meaning only
    // after a trigger(). Called earlier, it would be true at once.
    bool refreshed(int ms)
    {
        return Peers::waitFor([this] { return m_w->action(QStringLiteral("refreshAll"))->isEnabled(); }, ms);
    }
    // A hostile master with these arguments; its port, or 0.
    int startMaster(Peers::Process& master, const QStringList& args, const QString& ns = QString())
    {
        QStringList command{script("hostile_master.py")};
        command += args;
        const bool ok = ns.isEmpty()
            ? master.start(QStringLiteral("python3"), command, QStringLiteral("ready"))
            : master.start(QStringLiteral("ip"),
                           QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("python3")}
                               + command,
                           QStringLiteral("ready"));
        return ok ? master.readyLine().section(QLatin1Char(' '), 1, 1).toInt() : 0;
    }

private slots:
    void initTestCase()
    {
        // Set before the suite's first use of QSettings, so that neither the settings nor the
        // cache touch the real home directory.
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toLocal8Bit());
    }
    void init()
    {
        TestPrompts::begin(m_prompts);
        // Column layouts, probe timings and buddies saved by one test would otherwise change the
        // next.
        QFile::remove(browserSettings().fileName());
        // The new directory is made first, and the assignment then deletes the previous test's
        // directory with all that is in it.
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_work->path()));
    }
    void cleanup()
    {
        // The window goes before the prompts, so they are still there if it needs them while
        // closing. After a test without a window this deletes a null pointer, which does nothing.
        delete m_w;
        m_w = nullptr;
        TestPrompts::end(m_prompts);
    }

    void lanAnswersOnlyFromTheSubnetsAsked_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("taken");
        // Four bytes of 0xff come before the word. A hex escape runs on for as long as hex digits
        // follow, so this works because "i" and "p" are none; a word beginning with a to f would
        // have to be a separate literal.
        const QByteArray info("\xff\xff\xff\xffinfo\nSim q2dm1 0/8\n");
        QTest::newRow("on the subnet") << "10.77.0.9" << 27910 << info << true;
        QTest::newRow("another subnet") << "10.78.0.9" << 27910 << info << false;
        QTest::newRow("port 0") << "10.77.0.9" << 0 << info << false;
        QTest::newRow("no info answer") << "10.77.0.9" << 27910 << QByteArray("\xff\xff\xff\xffprint\n") << false;
        QTest::newRow("the subnet's network address") << "10.77.0.0" << 27910 << info << false;
        QTest::newRow("the subnet's broadcast address") << "10.77.0.255" << 27910 << info << false;
        // The other side of the limit: .254 is taken while .255 is refused, and .0 is refused at
        // the lower end.
        QTest::newRow("the subnet's last host") << "10.77.0.254" << 27910 << info << true;
    }
    void lanAnswersOnlyFromTheSubnetsAsked()
    {
        QFETCH(QString, sender);
        QFETCH(int, port);
        QFETCH(QByteArray, datagram);
        QFETCH(bool, taken);
        const QVector<LanSearch::Subnet> asked{{QHostAddress(QStringLiteral("10.77.0.0")).toIPv4Address(), 0xFFFFFF00}};
        QCOMPARE(LanSearch::isAnswer(datagram, QHostAddress(sender).toIPv4Address(), static_cast<quint16>(port), asked),
                 taken);
    }

    void ipv6LanAnswersOnlyFromThePrefixesAsked_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("taken");
        QTest::newRow("inside the prefix") << "fd77:0:5::9" << true;
        // The first 48 bits are the first three groups. 5 and 4 differ in their lowest bit, which
        // is bit 48, so a comparison that stopped one bit early would take this address.
        QTest::newRow("outside it by one bit") << "fd77:0:4::9" << false;
        QTest::newRow("another network") << "2001:db8::9" << false;
        QTest::newRow("link-local on the interface asked") << "fe80::9%1" << true;
        QTest::newRow("a group") << "ff02::1" << false;
    }
    // The second entry asked for has no prefix and a length of 0, which must not be read as "every
    // address matches": 2001:db8::9 is still refused. It stands for the link-local neighbours of
    // interface 1 and for nothing wider. Each sender is dereferenced straight after parsing, so a
    // new row needs an address that parses.
    void ipv6LanAnswersOnlyFromThePrefixesAsked()
    {
        QFETCH(QString, sender);
        QFETCH(bool, taken);
        // fd77:0:5::/48 on interface 1 (loopback's number, so the link-local form parses), and that
        // interface's link-local neighbours.
        const QVector<LanSearch::Prefix6> asked{{*IpAddress::parse(QStringLiteral("fd77:0:5::")), 48, 1},
                                                {IpAddress(), 0, 1}};
        const QByteArray info("\xff\xff\xff\xffinfo\nSim q2dm1 0/8\n");
        QCOMPARE(LanSearch::isAnswer6(info, *IpAddress::parse(sender), 27910, asked), taken);
    }

    void savedLayoutsThatAskForTooMuchAreNotRead()
    {
        // A real header's and splitter's state pass; the same with a count that asks for billions,
        // or cut short, do not, and a window given them opens with its own layout.
        QTableView view;
        ServerTableModel model;
        view.setModel(&model);
        // A moved and a hidden column make the saved state differ from the default one, so the
        // check has to accept an order and a hidden section that a player could really have saved.
        view.horizontalHeader()->moveSection(ServerTableModel::Name, 0);
        view.horizontalHeader()->hideSection(ServerTableModel::Version);
        const QByteArray header = view.horizontalHeader()->saveState();
        QSplitter split;
        // The splitter takes ownership of both widgets and deletes them when it goes.
        split.addWidget(new QWidget);
        split.addWidget(new QWidget);
        const QByteArray panes = split.saveState();
        QVERIFY(SavedLayout::headerStateIsSafe(header, ServerTableModel::ColumnCount));
        QVERIFY(!SavedLayout::headerStateIsSafe(header, ServerTableModel::ColumnCount - 1));   // more than there are
        QVERIFY(SavedLayout::splitterStateIsSafe(panes));
        QByteArray huge = header;
        // The visual indices' count, after the marker, the version, three numbers and a switch.
        qToBigEndian<quint32>(0x7fffffff, huge.data() + 21);
        QByteArray hugePanes = panes;
        // Here the count of the sizes follows directly after marker and version, at byte 8.
        qToBigEndian<quint32>(0x40000000, hugePanes.data() + 8);
        for (const QByteArray& bad : {huge, header.left(header.size() / 2), QByteArray("\xff\xff\xff\xff")})
            QVERIFY(!SavedLayout::headerStateIsSafe(bad, ServerTableModel::ColumnCount));
        QVERIFY(!SavedLayout::splitterStateIsSafe(hugePanes));
        {
            // The scope ends before the window opens, and QSettings writes out what is pending
            // when it is destroyed.
            QSettings s = browserSettings();
            s.setValue(QStringLiteral("window/columns"), huge);
            s.setValue(QStringLiteral("window/split"), hugePanes);
        }
        // Used only where the memory check below is compiled in. A build with AddressSanitizer
        // leaves that check out, since the sanitizer's own memory would count too, and the
        // variable would then give a warning.
        [[maybe_unused]] const qint64 idle = rssKb();
        openWindow();
        // The count matches the model, so the state with the huge count did not reach the header.
        QCOMPARE(m_w->table()->horizontalHeader()->count(), int(ServerTableModel::ColumnCount));
#ifndef ZENTROVA_ASAN
        QVERIFY2(rssKb() - idle < 50 * 1024, qPrintable(QString::number(rssKb() - idle)));
#endif
    }

    void outsideTextIsPlainInEveryTip()
    {
        // What a server calls itself and its players reaches every tip as it is, never as markup.
        ServerTableModel model;
        ProbeResult r;
        // The model is filled by hand, with no window and no network. Name, map, player and hop
        // problem each carry a different tag, so a failed check shows which text got through.
        r.addressText = QStringLiteral("127.0.0.9:27910");
        r.ip = IpAddress::v4(0x7f000009);
        r.port = 27910;
        r.state = ProbeResult::State::Answered;
        r.gamePingMs = r.icmpMs = 20;
        r.jitterMs = 1;
        r.sent = 4;
        r.texts().summary.name = QStringLiteral("<img src=file:///etc/passwd>");
        r.texts().summary.map = QStringLiteral("<b>q2dm1</b>");
        StatusReply::Player p;
        p.name = QStringLiteral("<a href=http://x/>Anna</a>");
        r.texts().reply.players << p;
        model.reset({r});
        // "Anna" is only a part of the player's name, which has a tag on both sides, and the
        // player still counts as a buddy. The tip must then show the name with its tags as
        // letters.
        model.setBuddies({QStringLiteral("Anna")});
        HopResult h;
        // The hop result carries the row's address; that is how its problem text gets into this
        // row's tip.
        h.ip = r.ip;
        h.state = HopResult::State::Unreachable;
        h.problem = QStringLiteral("<i>unreachable</i>");
        model.setHops({h});
        QCOMPARE(shownAsTip(model.index(0, ServerTableModel::Name).data(Qt::ToolTipRole).toString()),
                 QStringLiteral("Buddies here: <a href=http://x/>Anna</a>"));
        QCOMPARE(shownAsTip(model.index(0, ServerTableModel::Hops).data(Qt::ToolTipRole).toString()),
                 QStringLiteral("<i>unreachable</i>"));
        // The two checks above compare what a reader of the tip sees. This one looks at the raw
        // tip of each column, where an unescaped tag would still be a tag.
        for (int c = 0; c < ServerTableModel::ColumnCount; ++c) {
            const QString tip = model.index(0, c).data(Qt::ToolTipRole).toString();
            QVERIFY2(!tip.contains(QStringLiteral("<img")) && !tip.contains(QStringLiteral("<a ")), qPrintable(tip));
        }
    }

    void outsideTextNeverSizesAWindow()
    {
        // A server of a thousand-letter name and a buddy of ninety on it: the window,
        // its details and the Join box still fit a 1,280 px screen; the whole name is in the tips.
        const QString name(1000, QLatin1Char('W'));
        const QString player(90, QLatin1Char('P'));
        Peers::Q2SimServers sim;
        // The simulator is told the long name and one player whose name is the buddy's, so both
        // texts come in through a real answer.
        QVERIFY(sim.start({QStringLiteral("127.0.0.61:27910;name=%1;player=5 40 \"%2\"").arg(name, player)}));
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.61:27910\r\nLong\r\n");
        {
            QSettings s = browserSettings();
            s.setValue(QStringLiteral("buddies/names"), QStringList{player});
        }
        openWindow();
        // openWindow() switched the sources the other way round; here the favourite is the row
        // wanted.
        m_w->sourcesBar()->useFavorites->setChecked(true);
        m_w->sourcesBar()->useMasters->setChecked(false);
        m_w->action(QStringLiteral("refreshAll"))->trigger();
        QVERIFY(refreshed(10000));
        // The line's text holds the whole name, whatever part of it is drawn. That is why widths
        // are measured separately below.
        QVERIFY2(m_w->statusLine()->text->text().contains(name), qPrintable(m_w->statusLine()->text->text().left(200)));
        m_w->table()->selectRow(0);
        m_w->showDetails();
        QTRY_VERIFY(m_w->details()->heading()->text().startsWith(name));
        QTest::qWait(200);   // the layouts take the new texts in, and the window grows if they make it
        const int screen = 1280;
        // Three widths, because each can fail alone: the window as it stands, the least it can be
        // shrunk to, and the size it would ask for.
        QVERIFY2(m_w->width() <= screen, qPrintable(QString::number(m_w->width())));
        QVERIFY2(m_w->minimumSizeHint().width() <= screen, qPrintable(QString::number(m_w->minimumSizeHint().width())));
        QVERIFY2(m_w->sizeHint().width() <= screen, qPrintable(QString::number(m_w->sizeHint().width())));
        // The cast is not checked at run time, so heading() has to go on returning an ElidedLabel.
        // That it reports itself as cut shows that the name was really too long for the space and
        // the test did not pass on a short text.
        auto* heading = static_cast<ElidedLabel*>(m_w->details()->heading());
        QVERIFY(heading->elided());
        // The Join box, as the player sees it.
        int boxWidth = -1;
        // Declared outside the lambda, which fills them while the dialog is open; both are read
        // after it has closed.
        QString tip;
        // Queued before the dialog is opened, because password() does not return while the box is
        // up. The timer fires inside the box's own loop, measures it and closes it, and that lets
        // password() return.
        QTimer::singleShot(0, this, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            boxWidth = box->sizeHint().width();
            // The prompt is expected in the tip of one of the labels; if several have a tip, the
            // last one found is compared.
            for (auto* label : box->findChildren<QLabel*>())
                if (!label->toolTip().isEmpty())
                    tip = label->toolTip();
            box->close();
        });
        // The real dialogs, not the scripted prompts set up in init(): the width of an actual box
        // is the point here.
        DialogPrompts real;
        PasswordRequest request;
        request.text = QStringLiteral("%1 (127.0.0.61:27910) asks for a password to join.").arg(name);
        request.caption = QStringLiteral("Join server");
        QVERIFY(!real.password(m_w, request));
        QVERIFY2(boxWidth > 0 && boxWidth <= screen, qPrintable(QString::number(boxWidth)));
        QCOMPARE(shownAsTip(tip), request.text);
    }

    void stopStopsAMasterThatKeepsSending()
    {
        Peers::Process master;
        // The lifetime makes the script end by itself after 20 s, even if the test stops early.
        const int port = startMaster(master,
                                     {QStringLiteral("--endless"), QStringLiteral("--lifetime"), QStringLiteral("20")});
        QVERIFY(port);
        openWindow();
        m_w->setMasters({QStringLiteral("127.0.0.1:%1").arg(port)});
        // Measured with the window already open, so the growth below is that of the refresh and
        // not of the window.
        const qint64 idle = rssKb();
        m_w->action(QStringLiteral("refreshAll"))->trigger();
        // Up to the cap, where a refresh holds the most (the master's 3 s may end it sooner).
        Peers::waitFor([&] { return m_w->model()->size() >= MasterQuery::MaxServers; }, 5000);
        m_w->action(QStringLiteral("stop"))->trigger();
        // Checked with no wait in between: Stop must have ended the refresh by the time trigger()
        // returns.
        QVERIFY(m_w->action(QStringLiteral("refreshAll"))->isEnabled());
        const int rows = m_w->model()->size();
        // Events are handled during this wait, so a datagram that was still being read would add
        // rows and show up in the next comparison.
        QTest::qWait(1500);   // the master goes on sending all along
        QCOMPARE(m_w->model()->size(), rows);
        QVERIFY(!m_w->engine()->running());
        QVERIFY2(m_w->statusLine()->text->text().startsWith(QStringLiteral("Stopped: ")),
                 qPrintable(m_w->statusLine()->text->text()));
        // The limit is 50 * 1024 kB, that is 50 MB, for a full table. Both checks below are left
        // out with AddressSanitizer, where the program is slower, may be stopped before the cap,
        // and holds memory of the sanitizer's own.
        const qint64 grown = rssKb() - idle;
        qInfo("grew by %lld kB with %d rows", grown, rows);
#ifndef ZENTROVA_ASAN
        QCOMPARE(rows, MasterQuery::MaxServers);
        QVERIFY2(grown < 50 * 1024, qPrintable(QString::number(grown)));
#endif
    }

    void oneRefreshTakesAtMostAHundredThousand()
    {
        // Without Stop: the master's answer is read until its deadline, and no more than the cap kept.
        Peers::Process master;
        const int port = startMaster(master,
                                     {QStringLiteral("--endless"), QStringLiteral("--per-datagram"),
                                      QStringLiteral("230"), QStringLiteral("--lifetime"), QStringLiteral("20")});
        QVERIFY(port);
        MasterQuery query;
        bool ended = false;
        connect(&query, &MasterQuery::finished, this, [&] { ended = true; });
        QElapsedTimer clock;
        clock.start();
        // The query is given 20 s, so an end before 19 s cannot be the deadline's doing: reaching
        // the cap ended it.
        query.start({QStringLiteral("127.0.0.1:%1").arg(port)}, 20000);
        QVERIFY(Peers::waitFor([&] { return ended; }, 25000));
        QVERIFY2(clock.elapsed() < 19000, "the query went on past the cap");
        QCOMPARE(query.servers().size(), MasterQuery::MaxServers);
        // Three things must agree: the list is exactly as long as the cap, the query says it
        // overflowed, and the entries left out are counted.
        QVERIFY(query.overflowed());
        QVERIFY(query.skipped() > 0);
    }

    void anAnswerFromAnotherPortIsNoMastersAnswer()
    {
        Peers::Process master;
        // The entry itself is one that could be taken, so the port the answer came from is the one
        // reason for the empty list. The master then counts as silent and is listed just as it was
        // written.
        const int port = startMaster(master,
                                     {QStringLiteral("--entries"), QStringLiteral("127.0.0.1:27990"),
                                      QStringLiteral("--answer-from-other-port")});
        QVERIFY(port);
        MasterQuery query;
        bool ended = false;
        connect(&query, &MasterQuery::finished, this, [&] { ended = true; });
        query.start({QStringLiteral("127.0.0.1:%1").arg(port)}, 1000);
        QVERIFY(Peers::waitFor([&] { return ended; }, 3000));
        QVERIFY(query.servers().isEmpty());
        QCOMPARE(query.silent(), QStringList{QStringLiteral("127.0.0.1:%1").arg(port)});
    }

    void answersWaitingWhileTheWindowWasBusyAreRead()
    {
        // The whole answer waits in the socket; a timer of the window that fires just before the
        // master's quiet check holds the program up for longer than the quiet time. What waits
        // is still read: the master was not quiet, the program was busy.
        Peers::Process master;
        const int port = startMaster(master, {QStringLiteral("--all-ports"), QStringLiteral("127.0.0.9")});
        QVERIFY(port);
        MasterQuery query;
        bool ended = false, found = false, held = false;
        // The lambdas refer to these locals. They are declared after the query, but nothing emits
        // once the test function has returned from its last wait.
        connect(&query, &MasterQuery::finished, this, [&] { ended = true; });
        connect(&query, &MasterQuery::found, this, [&] { found = true; });
        QTimer busy;
        busy.setInterval(50);
        connect(&busy, &QTimer::timeout, this, [&] {
            // std::exchange gives back the old value, so the sleep happens once, at the first tick
            // after servers were found. It blocks the whole thread for 200 ms longer than the
            // quiet time, so the quiet check is overdue when the loop runs again.
            if (found && !std::exchange(held, true))
                QThread::msleep(MasterQuery::QuietMs + 200);
        });
        busy.start();
        query.start({QStringLiteral("127.0.0.1:%1").arg(port)});
        QVERIFY(Peers::waitFor([&] { return ended; }, 8000));
        QVERIFY(held);
        // One entry for each port from 1 to 65535. Some are taken and the rest skipped, so only
        // the sum shows that no waiting datagram was lost.
        QCOMPARE(query.skipped() + int(query.servers().size()), 65535);
    }

    void aMasterThatPausesFinishesOnce()
    {
        // Two datagrams half a second apart, each naming one server: the refresh ends once, with both.
        Peers::Process sim;
        // Both servers are ready before the master names them, so each can answer the first time
        // it is asked.
        QVERIFY(sim.start(Peers::toolPath(QStringLiteral("q2sim")),
                          {QStringLiteral("--server"), QStringLiteral("127.0.0.1:27990;name=First"),
                           QStringLiteral("--server"), QStringLiteral("127.0.0.1:27991;name=Second"),
                           QStringLiteral("--lifetime"), QStringLiteral("30")},
                          QStringLiteral("ready")));
        Peers::Process master;
        const int port = startMaster(master,
                                     {QStringLiteral("--entries"), QStringLiteral("127.0.0.1:27990,127.0.0.1:27991"),
                                      QStringLiteral("--per-datagram"), QStringLiteral("1"),
                                      QStringLiteral("--pause-ms"), QStringLiteral("500")});
        QVERIFY(port);
        openWindow();
        m_w->setMasters({QStringLiteral("127.0.0.1:%1").arg(port)});
        QStringList finals;   // every status line that says a refresh is over
        // The status line is read every 5 ms. While a refresh runs it says "queried", and such
        // lines are passed over. A final sentence is noted when it differs from the last one
        // noted, since the same text is seen many times; an early end with one server would be
        // noted first and make the list two long.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            const QString t = m_w->statusLine()->text->text();
            if (t.contains(QStringLiteral(" answered, ")) && !t.contains(QStringLiteral(" queried"))
                && (finals.isEmpty() || finals.last() != firstSentence(t)))
                finals << firstSentence(t);
        });
        watch.start(5);
        m_w->action(QStringLiteral("refreshAll"))->trigger();
        QVERIFY(refreshed(8000));
        // Time for a second ending to show itself after the first.
        QTest::qWait(300);
        QCOMPARE(finals, QStringList{QStringLiteral("2 servers: 2 answered, 0 down")});
    }

    void aMasterStillSendingWhenItsTimeRunsOutIsSaid()
    {
        // Twenty servers, one a datagram, 400 ms apart: more than its 3 s hold. What came is asked,
        // and the status line says the master was cut short and how many it gave.
        QStringList entries;
        for (int i = 0; i < 20; ++i)
            entries << QStringLiteral("192.0.2.%1:27910").arg(i + 1);
        Peers::Process master;
        // Twenty datagrams have 19 pauses of 400 ms between them, 7.6 s in all. Within 3 s about
        // eight can arrive.
        const int port = startMaster(master,
                                     {QStringLiteral("--entries"), entries.join(QLatin1Char(',')),
                                      QStringLiteral("--per-datagram"), QStringLiteral("1"),
                                      QStringLiteral("--pause-ms"), QStringLiteral("400")});
        QVERIFY(port);
        {
            QSettings s = browserSettings();
            s.setValue(QStringLiteral("probe/attemptSpacingMs"), 100);
            s.setValue(QStringLiteral("probe/echoRequests"), 0);
        }
        openWindow();
        m_w->setMasters({QStringLiteral("127.0.0.1:%1").arg(port)});
        m_w->action(QStringLiteral("refreshAll"))->trigger();
        QVERIFY(refreshed(15000));
        // How many arrive depends on the machine's timing, so the count is held between 1 and 19,
        // and the status line must then name exactly the number of rows in the table. The "3 s" is
        // part of the expected text and changes with the master's time limit.
        const int taken = m_w->model()->size();
        QVERIFY2(taken > 0 && taken < 20, qPrintable(QString::number(taken)));
        QVERIFY2(m_w->statusLine()->text->text().contains(
                     QStringLiteral("Master 127.0.0.1:%1 was still sending when its 3 s ran out: %2 servers taken")
                         .arg(port)
                         .arg(taken)),
                 qPrintable(m_w->statusLine()->text->text()));
    }

    void oneServerHoweverTheSourcesWriteIt()
    {
        // A name and its address, and an address with and without the game's port: two servers.
        QUdpSocket probe;
        // Binding to port 0 finds a free port, and closing the socket gives it up for the
        // simulator, which is started on that port next.
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const int port = probe.localPort();
        probe.close();
        Peers::Process sim;
        QVERIFY(sim.start(Peers::toolPath(QStringLiteral("q2sim")),
                          {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1;name=Named Twice").arg(port),
                           QStringLiteral("--lifetime"), QStringLiteral("30")},
                          QStringLiteral("ready")));
        Peers::Process master;
        const int masterPort = startMaster(master, {QStringLiteral("--entries"), QStringLiteral("127.0.0.77:27910")});
        QVERIFY(masterPort);
        writeFile(QStringLiteral("Zentrova.fav"),
                  QStringLiteral("localhost:%1\r\nBy name\r\n127.0.0.1:%1\r\nBy "
                                 "address\r\n127.0.0.77\r\nNo port\r\n")
                      .arg(port)
                      .toLatin1());
        {
            QSettings s = browserSettings();
            s.setValue(QStringLiteral("probe/attemptSpacingMs"), 100);
        }
        openWindow();
        m_w->sourcesBar()->useFavorites->setChecked(true);
        m_w->setMasters({QStringLiteral("127.0.0.1:%1").arg(masterPort)});
        m_w->action(QStringLiteral("refreshAll"))->trigger();
        QVERIFY(refreshed(8000));
        // Compared after the refresh is over, since a name can be matched with an address only
        // once it has been looked up.
        QCOMPARE(m_w->table()->model()->rowCount(), 2);
        QCOMPARE(firstSentence(m_w->statusLine()->text->text()), QStringLiteral("2 servers: 1 answered, 1 down"));
        QCOMPARE(m_w->statusLine()->shownCount->text(), QStringLiteral("2 servers"));
    }

    // The singular is checked in both places that count servers, the status line and the count of
    // rows shown. The tip must hold the complete line, since the line may be drawn shortened.
    void oneServerInWordsAndTheWholeLineInItsTip()
    {
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.78\r\nNobody there\r\n");
        {
            QSettings s = browserSettings();
            s.setValue(QStringLiteral("probe/attemptSpacingMs"), 100);
        }
        openWindow();
        m_w->sourcesBar()->useFavorites->setChecked(true);
        m_w->sourcesBar()->useMasters->setChecked(false);
        m_w->action(QStringLiteral("refreshAll"))->trigger();
        QVERIFY(refreshed(5000));
        QCOMPARE(firstSentence(m_w->statusLine()->text->text()), QStringLiteral("1 server: 0 answered, 1 down"));
        QCOMPARE(m_w->statusLine()->shownCount->text(), QStringLiteral("1 server"));
        QCOMPARE(shownAsTip(m_w->statusLine()->text->toolTip()), m_w->statusLine()->text->text());
    }

    void aMasterNameThatCannotBeLookedUpIsSaidAtOnce()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: a namespace where no name service can be reached");
        // Declared before the object that enters it, so at the end the program leaves the
        // namespace first and the namespace is removed afterwards.
        Peers::BareNamespace bare;
        QVERIFY(bare.ok());
        Peers::InNamespace in(bare.name());
        QVERIFY(in.ok());
        // Opened after entering: on Linux a socket belongs to the namespace it was created in.
        openWindow();
        m_w->setMasters({QStringLiteral("master.example.org:27900")});
        QElapsedTimer clock;
        clock.start();
        m_w->action(QStringLiteral("refreshAll"))->trigger();
        QVERIFY(refreshed(5000));
        // The wait above allows 5 s so that a slow run still ends and its time is printed; the
        // real limit is 2 s.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_w->statusLine()->text->text(),
                 QStringLiteral("The master name master.example.org could not be looked up: the name service did not "
                                "answer"));
    }

    void entriesThatAreNoServerGetNoDatagram()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: a namespace and a packet socket");
        // One namespace: the master, a real server, a victim address that runs nothing, and a
        // default route out of a link to nowhere, so that a group or broadcast datagram would be seen.
        Peers::BareNamespace bare;
        QVERIFY(bare.ok());
        const QString ns = bare.name();
        // Both ends of the link are brought up, and all four addresses sit on d0: .1 for the
        // program's side, .2 the master, .3 the victim and .4 the real server. Addresses come
        // before the default route, and a command that fails ends the test here.
        for (const QStringList& c :
             {QStringList{QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("d0"), QStringLiteral("type"),
                          QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("d1")},
              QStringList{QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("d0"), QStringLiteral("up")},
              QStringList{QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("d1"), QStringLiteral("up")},
              QStringList{QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("192.0.2.1/24"),
                          QStringLiteral("dev"), QStringLiteral("d0")},
              QStringList{QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("192.0.2.2/24"),
                          QStringLiteral("dev"), QStringLiteral("d0")},
              QStringList{QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("192.0.2.3/24"),
                          QStringLiteral("dev"), QStringLiteral("d0")},
              QStringList{QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("192.0.2.4/24"),
                          QStringLiteral("dev"), QStringLiteral("d0")},
              QStringList{QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                          QStringLiteral("dev"), QStringLiteral("d0")}})
            QCOMPARE(Peers::run(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), ns} + c), 0);
        Peers::Process sim;
        QVERIFY(
            sim.start(QStringLiteral("ip"),
                      {QStringLiteral("netns"), QStringLiteral("exec"), ns, Peers::toolPath(QStringLiteral("q2sim")),
                       QStringLiteral("--server"), QStringLiteral("192.0.2.4:27910;name=Real"),
                       QStringLiteral("--lifetime"), QStringLiteral("60")},
                      QStringLiteral("ready")));
        const QString wire = m_work->filePath(QStringLiteral("wire.txt"));
        // Ready before the master and the window start, so that the count begins before the first
        // datagram of the refresh.
        Peers::Process counter;
        QVERIFY(counter.start(QStringLiteral("ip"),
                              {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("python3"),
                               script("wire_count.py"), QStringLiteral("--out"), wire},
                              QStringLiteral("ready")));
        // Two group addresses, the broadcast address, one from network 0, one from the reserved
        // block at 240, and the real server's address with port 0. The last one shows that a good
        // address does not make up for a port that cannot be asked.
        const QStringList junk{QStringLiteral("224.0.0.1:27910"),       QStringLiteral("239.1.2.3:27910"),
                               QStringLiteral("255.255.255.255:27910"), QStringLiteral("0.1.2.3:27910"),
                               QStringLiteral("240.0.0.1:27910"),       QStringLiteral("192.0.2.4:0")};
        Peers::Process master;
        const int port = startMaster(master,
                                     {QStringLiteral("--bind"), QStringLiteral("192.0.2.2"),
                                      QStringLiteral("--entries"),
                                      (junk + QStringList{QStringLiteral("192.0.2.4:27910")}).join(QLatin1Char(',')),
                                      QStringLiteral("--all-ports"), QStringLiteral("192.0.2.3")},
                                     ns);
        QVERIFY(port);
        {
            // Shorter waits for the sixteen victim ports that do not answer, so the refresh stays
            // within its 20 s.
            QSettings s = browserSettings();
            s.setValue(QStringLiteral("probe/attemptSpacingMs"), 200);
            s.setValue(QStringLiteral("probe/echoTimeoutMs"), 300);
        }
        // The helpers were put into the namespace by ip netns exec. The program itself enters only
        // now, after those commands, and before the window creates a socket.
        Peers::InNamespace in(ns);
        QVERIFY(in.ok());
        openWindow();
        m_w->setMasters({QStringLiteral("192.0.2.2:%1").arg(port)});
        const qint64 idle = rssKb();
        QElapsedTimer clock;
        clock.start();
        m_w->action(QStringLiteral("refreshAll"))->trigger();
        QVERIFY(refreshed(20000));
        const qint64 refreshMs = clock.elapsed();
        const qint64 grown = rssKb() - idle;
        // The real server and the victim's sixteen ports make 17 rows. The victim was listed with
        // 65535 ports, and 65535 - 16 gives the 65519 that the status line must name.
        QCOMPARE(m_w->model()->size(), 1 + TargetPolicy::PortsPerHost);
        QCOMPARE(m_w->engine()->answeredCount(), 1);
        const QString status = m_w->statusLine()->text->text();
        QVERIFY2(status.contains(QStringLiteral("%1 entries skipped: not server addresses").arg(junk.size())),
                 qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("65519 servers skipped: more than 16 ports of one host")),
                 qPrintable(status));
        QTest::qWait(300);   // the counter writes what it saw
        int victimPorts = 0, victimDatagrams = 0, victimEchoes = 0, toReal = 0;
        QStringList strays;
        // An echo line holds the word, the address and a count. The other lines hold a first word,
        // the address, the port and a count. value() gives an empty string for a field that is not
        // there, which counts as 0.
        for (const QString& line : QString::fromLatin1(readFile(wire)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char(' '));
            const QString to = f.value(1);
            if (f[0] == QLatin1String("echo")) {
                if (to == QLatin1String("192.0.2.3"))
                    victimEchoes += f.value(2).toInt();
                else if (to != QLatin1String("192.0.2.4"))
                    strays << line;
                continue;
            }
            // One line stands for one port of the victim, so the lines are counted for the ports
            // and their last fields added up for the datagrams.
            if (to == QLatin1String("192.0.2.3")) {
                ++victimPorts;
                // For the real server only port 27910 is expected; a datagram to its port 0 falls
                // through to the strays. The program's side and the master are let through on all
                // ports, because answers go back to whatever port asked.
                victimDatagrams += f.value(3).toInt();
            } else if (to == QLatin1String("192.0.2.4") && f.value(2) == QLatin1String("27910"))
                toReal += f.value(3).toInt();
            else if (!(to == QLatin1String("192.0.2.2") && f.value(2).toInt() == port)
                     && !(to == QLatin1String("192.0.2.1") || to == QLatin1String("192.0.2.2")))
                strays << line;   // anything but the master query and the answers to it
        }
        qInfo("victim: %d datagrams to %d ports, %d echoes in %lld ms; %lld kB grown", victimDatagrams, victimPorts,
              victimEchoes, refreshMs, grown);
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(QStringLiteral("; "))));
        QVERIFY(toReal >= 1);
        // The first limit is on ports, the second on echoes to the host as a whole: sixteen rows
        // share the address, and asking for an echo once a row would already make sixteen.
        QVERIFY2(victimPorts <= TargetPolicy::PortsPerHost, qPrintable(QString::number(victimPorts)));
        QVERIFY2(victimEchoes <= 3, qPrintable(QString::number(victimEchoes)));
#ifndef ZENTROVA_ASAN
        QVERIFY2(grown < 50 * 1024, qPrintable(QString::number(grown)));
#endif
    }
};

QTEST_MAIN(TestBrowserHostile)
#include "test_browser_hostile.moc"
