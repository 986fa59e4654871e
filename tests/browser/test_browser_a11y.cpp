// The server browser read through AT-SPI, as a screen reader reads it: a reader of its own
// (tests/support/atspi_read.py) walks the program's windows and follows its focus.
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/EmptyHint.h"
#include "browser_ui/RemoteConsole.h"
#include "browser_ui/SourcesBar.h"
#include "matcher/frmMatch.h"
#include "state/ProgramState.h"
#include "net/ZentrovaMod.h"
#include "support/Files.h"
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUdpSocket>
#include <QToolButton>
#include "support/Peers.h"
#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {
// One line of the reader, split at its tabs: depth, role, name and the states joined by commas.
// Depth 1, role "dialog", a name and "a,b" become one object with two states.
struct Object {
    int depth = 0;
    QString role, name;
    QStringList states;
};

// The reader's lines as objects; the event loop runs meanwhile, for the program answers the reader.
QVector<Object> read(QProcess& reader, int ms = 20000)
{
    // Running out of time is not reported here: the reader is killed and what it had already
    // printed is still parsed, so the caller sees a short or empty list. A process that never
    // started counts as not running and gives an empty list at once.
    Peers::waitFor([&] { return reader.state() == QProcess::NotRunning; }, ms);
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished(2000);
    }
    QVector<Object> out;
    for (const QString& l : QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = l.split(QLatin1Char('\t'));
        // The split at tabs keeps empty parts, so an object without a name still has four fields.
        // The empty piece after the last newline has one field and is dropped, and so is a line
        // whose name contains a tab.
        if (f.size() == 4)
            out.append({f[0].toInt(), f[1], f[2], f[3].split(QLatin1Char(','), Qt::SkipEmptyParts)});
    }
    return out;
}

QString reader() { return QStringLiteral(ZENTROVA_SOURCE_DIR "/tests/support/atspi_read.py"); }

// The process id tells the reader which program to walk. The walk asks this very process for its
// objects, so the wait has to be the one in read(), which keeps the event loop turning; a blocking
// wait would leave the reader without answers.
QVector<Object> tree()
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {reader(), QStringLiteral("tree"), QString::number(getpid())});
    return read(p);
}

// Both strings must match in full. An empty name finds an object that has no name, which is how
// the menu bar is looked up.
bool has(const QVector<Object>& objects, const QString& role, const QString& name)
{
    return std::any_of(objects.cbegin(), objects.cend(),
                       [&](const Object& o) { return o.role == role && o.name == name; });
}

// What the reader hears once something takes focus, after `open` (which may run a menu's own loop):
// the focused object, its parent and the parent's children; `name`: the first focused object of
// that name. Open popups are closed after.
QVector<Object> focusOnce(const std::function<void()>& open, const QString& name, int settleMs)
{
    // Declared before the closing timer below, whose lambda refers to it: locals are destroyed in
    // reverse order, so the timer is gone before the process is.
    QProcess p;
    QStringList args{reader(), QStringLiteral("focus"), QString::number(getpid()), QStringLiteral("10")};
    if (!name.isEmpty())
        args << name;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    // Taking the "listening" line out here leaves only objects for read(). A reader that does not
    // get this far gives an empty list, which focusAfter takes as a reason to try again.
    if (!p.waitForReadyRead(10000) || !p.readLine().startsWith("listening"))
        return {};
    // The bus tells the program of its new listener a moment later: events before that are not sent.
    QTest::qWait(settleMs);
    // A menu takes focus on its first item when the keyboard moves into it.
    QTimer::singleShot(300, [] {
        // Set up before open() is called, because open() may not return until its menu closes.
        // When no popup is up after 300 ms, as with a plain button, no key is sent.
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Down);
    });
    // If open() sits in a menu's own loop, this timer is what ends it: it fires inside that loop
    // and closes the popups once the reader is done. A submenu and its parent are closed one after
    // the other.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (p.state() == QProcess::NotRunning)
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
    });
    closer.start(50);
    open();
    // If open() returned at once, the reader is still listening and this waits for it; if open()
    // blocked, the reader has finished already and its output is just collected.
    QVector<Object> heard = read(p);
    // The next call must not begin with this menu still open, or its Down key would go to the
    // wrong popup.
    Peers::waitFor([] { return !QApplication::activePopupWidget(); }, 3000);
    return heard;
}

// Again, with a longer wait for the listener, when a busy machine was slower than the first wait.
QVector<Object> focusAfter(const std::function<void()>& open, const QString& name = QString())
{
    // `open` may run up to three times, so it must be repeatable and must cause a new change of
    // focus each time. The waits grow from 300 ms to 4 s, and the first list that is not empty is
    // returned.
    QVector<Object> heard;
    for (int settleMs : {300, 1500, 4000}) {
        heard = focusOnce(open, name, settleMs);
        if (!heard.isEmpty())
            break;
    }
    return heard;
}

// Names come in the order the reader met them, with repeats kept.
QStringList names(const QVector<Object>& objects, const QString& role)
{
    QStringList out;
    for (const Object& o : objects)
        if (o.role == role)
            out << o.name;
    return out;
}

// Text for a failed check: two spaces for each level, so an object at depth 3 is indented by six.
QString dump(const QVector<Object>& objects)
{
    QStringList lines;
    for (const Object& o : objects)
        lines << QString(o.depth * 2, QLatin1Char(' ')) + o.role + QStringLiteral(" \"") + o.name
                + QStringLiteral("\" ") + o.states.join(QLatin1Char(','));
    return lines.join(QLatin1Char('\n'));
}
}

// Each test opens its own window, lets the reader walk it from another process and compares roles
// and names. The home directory is shared by the whole suite, so a favourites file written by one
// test is still there for the next.
class TestBrowserA11y : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<BrowserWindow> m_w;
    std::unique_ptr<QUdpSocket> m_silent;

    // The window has to be active as well as visible, or focus changes and keys would not reach
    // it. A QVERIFY that fails in here returns from this helper only, and the calling test goes
    // on.
    void open()
    {
        m_w = std::make_unique<BrowserWindow>();
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
        m_w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    }

    // A window with one row: a favourite that never answers. This suite shares the machine's
    // network (it needs its display), so the silent server is a port the system hands out,
    // held open here and never read.
    void openWithOneRow()
    {
        // Port 0 lets the system choose a free one, which is then written into the favourites. The
        // file holds an address line followed by a name line, and must exist before the window
        // opens.
        m_silent = std::make_unique<QUdpSocket>();
        QVERIFY(m_silent->bind(QHostAddress::LocalHost, 0));
        writeFile(QStringLiteral("Zentrova.fav"),
                  QStringLiteral("127.0.0.1:%1\r\nNobody here\r\n").arg(m_silent->localPort()).toLatin1());
        open();
        m_w->sourcesBar()->useList->setChecked(false);
        m_w->refreshAll();
        // The result of the wait is not checked here, so the tests that call this check the row
        // count themselves before they use row 0.
        Peers::waitFor([this] { return !m_w->session()->busy() && m_w->table()->model()->rowCount() == 1; }, 15000);
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toLocal8Bit());
        // The favourites file is written under a relative name, so the current directory decides
        // where it goes.
        QVERIFY(QDir::setCurrent(m_home.path()));
        // Accessibility is switched on through the bus some time after the program starts, hence a
        // wait and not a single look.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
        // Tried once at the start, so that a missing package is named as such and does not show up
        // as an empty tree in each test. A failure here keeps the tests from running.
        QProcess gi;
        gi.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Atspi', '2.0')")});
        QVERIFY2(gi.waitForFinished(10000) && gi.exitCode() == 0,
                 "the reader needs python3-gi and gir1.2-atspi-2.0 (./dev installs them)");
    }
    void cleanup()
    {
        // The window goes first, so the port it may still be asking stays bound until it is gone.
        m_w.reset();
        m_silent.reset();
    }

    // Qt Test runs the slots in the order they are declared, so this one comes before the tests
    // that leave a favourites file in the shared directory.
    void theMenuBarAndTheEmptyWindowsHint()
    {
        open();
        QVERIFY(m_w->emptyHint()->isVisible());
        const QVector<Object> all = tree();
        QVERIFY2(has(all, QStringLiteral("menu bar"), QString()), qPrintable(dump(all)));
        // The menus are closed at this point; their items are read from the tree all the same. The
        // names carry no shortcut marks, and the ellipsis is the single character U+2026, not
        // three dots.
        const QStringList items = names(all, QStringLiteral("menu item"));
        for (const char* item : {"Server", "View", "Sources", "Ping Matcher", "Help", "Connect", "Spectate",
                                 "Remote console\u2026", "Forget remembered passwords", "Add server\u2026",
                                 "Refresh all", "Stop", "Count hops", "Columns", "Version", "Master servers\u2026",
                                 "Buddies\u2026", "Save for the Ping Matcher\u2026", "Compare with group\u2026"})
            QVERIFY2(items.contains(QString::fromUtf8(item)), item);
        // The hint over the empty table and its two buttons, in the tree and focused by Tab.
        QVERIFY2(std::any_of(all.cbegin(), all.cend(),
                             [](const Object& o) {
                                 return o.role == QLatin1String("label")
                                     && o.name.startsWith(QLatin1String("No servers yet."));
                             }),
                 qPrintable(dump(all)));
        QVERIFY(has(all, QStringLiteral("push button"), QStringLiteral("Paste a list address")));
        QVERIFY(has(all, QStringLiteral("push button"), QStringLiteral("Use master servers")));
        const QVector<Object> focused = focusAfter(
            [this] {
                // Focus is put elsewhere first. On a second try the button would already have it,
                // and setting it again would send no event.
                m_w->sourcesBar()->listUrl->setFocus(Qt::TabFocusReason);
                m_w->emptyHint()->useMasters->setFocus(Qt::TabFocusReason);
            },
            QStringLiteral("Use master servers"));
        QVERIFY2(!focused.isEmpty() && focused[0].role == QLatin1String("push button")
                     && focused[0].name == QLatin1String("Use master servers"),
                 qPrintable(dump(focused)));
    }

    void everyMenuIsReadWhileOpen()
    {
        openWithOneRow();
        QVERIFY(m_w->table()->model()->rowCount() == 1);
        m_w->table()->setFocus();
        m_w->table()->selectRow(0);
        const auto heard = [](const QVector<Object>& o) { return dump(o); };
        // The row's menu, by the Menu key.
        const QVector<Object> row = focusAfter([this] {
            // Sent straight to the viewport with the Keyboard reason, as the Menu key would cause
            // it. The point 5,5 lies in the first row, the one selected above.
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                  m_w->table()->viewport()->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(m_w->table()->viewport(), &key);
        });
        // In a focus reading, entry 0 is the focused object, entry 1 its parent and the rest the
        // parent's children. More than two entries therefore means a parent with at least one
        // child.
        QVERIFY2(row.size() > 2 && row[1].role == QLatin1String("popup menu"), qPrintable(heard(row)));
        for (const char* item : {"Connect", "Remote console\u2026", "Forget remembered passwords", "Copy address"})
            QVERIFY2(names(row, QStringLiteral("menu item")).contains(QString::fromUtf8(item)), qPrintable(heard(row)));
        // The header's column chooser.
        const QVector<Object> columns = focusAfter([this] { m_w->showColumnMenu(QPoint(5, 5)); });
        QVERIFY2(names(columns, QStringLiteral("menu item")).contains(QStringLiteral("Version")),
                 qPrintable(heard(columns)));
        // Saved filters.
        m_w->sourcesBar()->quickFilter->setText(QStringLiteral("q2dm1"));
        const QVector<Object> saved = focusAfter([this] { m_w->sourcesBar()->filterMenu->click(); });
        QVERIFY2(row.size() > 2 && saved[1].role == QLatin1String("popup menu")
                     && !names(saved, QStringLiteral("menu item")).isEmpty(),
                 qPrintable(heard(saved)));
        // The column chooser by the keyboard alone: Alt+V, then C for Columns.
        const QVector<Object> byKeys = focusAfter(
            [this] {
                // Alt+V opens the View menu, and the letter C follows 200 ms later, ahead of the
                // Down key that focusOnce has planned. The name "Favourite" makes the reader pass
                // over the focus on View's own items and wait for the column list.
                QTest::keyClick(m_w.get(), Qt::Key_V, Qt::AltModifier);
                QTimer::singleShot(200, [] {
                    if (QWidget* popup = QApplication::activePopupWidget())
                        QTest::keyClick(popup, Qt::Key_C);
                });
            },
            QStringLiteral("Favourite"));
        QVERIFY2(names(byKeys, QStringLiteral("menu item")).contains(QStringLiteral("Version")),
                 qPrintable(heard(byKeys)));
    }

    void theRemoteConsoleIsAWindow()
    {
        openWithOneRow();
        QVERIFY(m_w->table()->model()->rowCount() == 1);
        m_w->table()->selectRow(0);
        // Turns null when the console is destroyed, which is what the last check of this test
        // waits for; a console that was merely hidden would not pass.
        QPointer<RemoteConsole> console;
        m_w->consoleOpened = [&](RemoteConsole& c) { console = &c; };
        QTest::keyClick(m_w->table(), Qt::Key_K, Qt::ControlModifier);
        // Checked without waiting: the shortcut must have opened the console by the time keyClick
        // returns.
        QVERIFY(console);
        QVERIFY(QTest::qWaitForWindowExposed(console));
        const QVector<Object> all = tree();
        // Depth 1 is what makes it a window of its own in the tree, and not a panel inside the
        // browser's window.
        QVERIFY2(std::any_of(all.cbegin(), all.cend(),
                             [](const Object& o) {
                                 return o.depth == 1 && o.role == QLatin1String("dialog")
                                     && o.name.startsWith(QStringLiteral("Remote console \u2013 "));
                             }),
                 qPrintable(dump(all.mid(0, 3)) + QStringLiteral(" ... ") + dump(all.mid(all.size() - 12))));
        QTest::keyClick(console->commandBox(), Qt::Key_Escape);
        QTRY_VERIFY(!console);
    }
    void theMatchersGridReadsItsHeadingsOnce()
    {
        // Two players on two servers: the headings are column headers, and no row repeats them.
        ProgramState& s = programState();
        s.PlayerCount = 2;
        s.MatchServerCount = 2;
        s.PlayerNames = {QString(), QStringLiteral("Ann").leftJustified(15), QStringLiteral("Bob").leftJustified(15)};
        s.PlayerRecords.assign(3, std::vector<ServerRecord>(3));
        for (int k = 1; k <= 2; ++k) {
            // Address, port, name and version are filled in for player 1 only; player 2's records
            // hold just hops and ping.
            s.PlayerRecords[1][k].address = ZentrovaMod::AddrToLong(QStringLiteral("10.0.0.%1").arg(k));
            s.PlayerRecords[1][k].port = 27910;
            s.PlayerRecords[1][k].name = QStringLiteral("Server %1").arg(k).leftJustified(50);
            s.PlayerRecords[1][k].version = QStringLiteral("3.20 ");
            for (int p = 1; p <= 2; ++p) {
                s.PlayerRecords[p][k].hops = 3;
                // Gives four different pings: 21 and 22 on the first server, 41 and 42 on the
                // second.
                s.PlayerRecords[p][k].ping = 20 * k + p;
            }
        }
        frmMatch w(s, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QVector<Object> all = tree();
        const QStringList headers = names(all, QStringLiteral("table column header"));
        for (const char* heading : {"Server Name", "Ann", "Bob", "Match Factor"})
            QVERIFY2(headers.contains(QLatin1String(heading)), qPrintable(dump(all)));
        // The names were padded to a fixed width, so a cell is matched by its beginning. The
        // headings are then looked for among the cells, where finding one would mean it is read
        // again with the rows.
        const QStringList cells = names(all, QStringLiteral("table cell"));
        QVERIFY2(std::any_of(cells.cbegin(), cells.cend(),
                             [](const QString& c) { return c.startsWith(QLatin1String("Server 1")); }),
                 qPrintable(dump(all)));
        for (const char* heading : {"Server Name", "Ann", "Bob", "Match Factor"})
            QVERIFY2(!cells.contains(QLatin1String(heading)), heading);
    }
};

QTEST_MAIN(TestBrowserA11y)
#include "test_browser_a11y.moc"
