// The server browser driven as a user drives it, on the offscreen platform, against simulated
// servers, a real HTTP server and a fake game that records how it was started.
#include "app/frmZentrova.h"
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/BrowserStatus.h"
#include "browser/DmFlags.h"
#include "browser_ui/ServerDetails.h"
#include "browser_ui/EmptyHint.h"
#include "browser_ui/PingGraph.h"
#include "browser_ui/SourcesBar.h"
#include "matcher/frmMatch.h"
#include <QPushButton>
#include "net/ZentrovaMod.h"
#include "state/ServerRecord.h"
#include "widgets/MainControls.h"
#include <QComboBox>
#include <QListWidget>
#include "state/ProgramState.h"
#include <QMenu>
#include <QMenuBar>
#include "browser/ServerColumns.h"
#include "browser/ServerSortModel.h"
#include "browser/ServerTableModel.h"
#include "favorites/FavoritesFile.h"
#include "favorites/ListFile.h"
#include "probe/HopEngine.h"
#include "probe/ProbeEngine.h"
#include "support/Files.h"
#include "support/Peers.h"
#include "support/ShownRows.h"
#include "support/ShownText.h"
#include "support/TestWindow.h"
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QComboBox>
#include <QSpinBox>
#include <QProcess>
#include <QTimer>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QToolButton>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {
using State = ProbeResult::State;

// Opens the file the browser window uses, browser.ini in the folder tarvenix under the user's
// configuration folder. XDG_CONFIG_HOME must point to the test's folder before the first call.
// Each call makes a new object, which is written out when it is destroyed.
QSettings browserSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tarvenix"), QStringLiteral("browser"));
}
}

class TestBrowser : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Held by pointer because init replaces the folder for each test, which also deletes the one
    // before with its files.
    std::unique_ptr<QTemporaryDir> m_work;
    // Answers the dialogs: a test says what it expects before the click that opens one.
    ScriptedPrompts* m_prompts = nullptr;
    // Serves files out of m_home; being declared after it, it is destroyed first.
    Peers::HttpServer m_http;
    Peers::Q2SimServers m_sims;
    // Tests may delete this window and open another. Whenever a test can end, it must be null or
    // point to a living window, because cleanup deletes it.
    BrowserWindow* m_w = nullptr;

    // Row in the table as sorted and filtered now, negative when the address is not shown. It must
    // be asked again after a refresh, a sort or a filter, which move rows.
    int shownRow(const QString& address) const { return ::shownRow(m_w->table(), address); }
    // The row is one of the table's own model, after sorting and filtering, and not a row of
    // m_w->model().
    QString cell(int shown, int column) const { return m_w->table()->model()->index(shown, column).data().toString(); }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < m_w->table()->model()->rowCount(); ++r)
            out << cell(r, c);
        return out;
    }
    // Presses the toolbar button as a user would, so the action must exist, be on the toolbar and
    // be enabled. A failed check returns from this helper only: the test is marked as failed but
    // its next lines still run.
    void click(const QString& actionName)
    {
        QAction* a = m_w->action(actionName);
        QVERIFY(a);
        auto* bar = m_w->findChild<QToolBar*>(QStringLiteral("toolbar"));
        // widgetForAction gives null for an action that is not on the bar; one that is only in a
        // menu has to be triggered directly.
        QWidget* button = bar->widgetForAction(a);
        QVERIFY(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clicks the middle of the heading, away from its edges, where a press would take hold of the
    // column's width. A section that starts at 100 and is 60 wide is clicked at 130. The viewport
    // position already takes sideways scrolling into account.
    void clickHeader(int column)
    {
        QHeaderView* h = m_w->table()->horizontalHeader();
        const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }
    // Selects by address because the row number depends on the sort and on the pings just
    // measured.
    void select(const QString& address)
    {
        const int r = shownRow(address);
        QVERIFY2(r >= 0, qPrintable(address));
        m_w->table()->selectRow(r);
    }
    // Waits for the end of a refresh, false after ms milliseconds. It may only be called once the
    // refresh has begun; before that its condition already holds and it returns at once.
    bool refreshed(int ms = 15000)
    {
        return Peers::waitFor(
            [this] {
                // The game queries can be over while echoes are still out, and the engine can be
                // idle while the refresh is not over; the button's return covers that last part.
                return !m_w->engine()->running() && m_w->engine()->echoesPending() == 0
                    && m_w->action(QStringLiteral("refreshAll"))->isEnabled();
            },
            ms);
    }
    // Overwrites m_w without deleting it, so a caller that replaces a window deletes the old one
    // first.
    void openWindow()
    {
        m_w = new BrowserWindow;
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w));
    }

private slots:
    void initTestCase()
    {
        // Set before the first window or settings object exists, so that both the settings and the
        // last results stay inside the test's folder.
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toLocal8Bit());
        // The five differ in what the tests look for: Near answers at once, Mid after 25 ms and
        // Far after 60, one never answers, and Lossy leaves out a part of its answers. Mid's name
        // holds markup, to show that names are treated as plain text. Far has no players and Mid
        // has five, the only one with a fifth.
        QVERIFY(m_sims.start({QStringLiteral("127.0.0.31:27910;name=Near;map=q2dm1;players=2;max=8;dmflags=20"),
                              QStringLiteral("127.0.0.32:27910;name=Far;map=q2dm8;delay=60;max=16"),
                              QStringLiteral("127.0.0.33:27910;name=<b>Mid</b>;map=base1;delay=25;players=5;game=ctf"),
                              QStringLiteral("127.0.0.34:27910;silent"),
                              QStringLiteral("127.0.0.35:27910;name=Lossy;drop=0.3;players=1;delay=10")}));
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("web"))));
        writeFile(m_home.filePath(QStringLiteral("web/list.txt")),
                  "127.0.0.31\n127.0.0.32:27910\n127.0.0.34\n127.0.0.35\n");
        QVERIFY(m_http.start(m_home.filePath(QStringLiteral("web"))));
    }
    void init()
    {
        TestPrompts::begin(m_prompts);
        // Each test starts from the default settings. The last results in the cache folder are not
        // removed here, so a test that needs an empty first window deletes them itself.
        QFile::remove(browserSettings().fileName());
        {
            // The inner block ends the life of the settings object, which writes the values to the
            // file before openWindow reads them. The short times let the silent server's three
            // queries run out quickly.
            QSettings s = browserSettings();
            s.setValue(QStringLiteral("probe/attemptSpacingMs"), 150);
            s.setValue(QStringLiteral("probe/echoTimeoutMs"), 300);
        }
        m_work = std::make_unique<QTemporaryDir>();
        // Zentrova.fav and Zentrova.cfg are relative names, so the current folder decides which
        // files the window and the tests use.
        QVERIFY(QDir::setCurrent(m_work->path()));
        // Two lines for each favourite, the address and then its description.
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.33:27910\r\nMy mid\r\n");
        openWindow();
        // Set after the window is open, because the settings file was just removed and holds no
        // address.
        m_w->sourcesBar()->listUrl->setText(m_http.url(QStringLiteral("list.txt")));
    }
    void cleanup()
    {
        // Deleting null does nothing, so a test may leave m_w null but not pointing to a window it
        // has deleted.
        delete m_w;
        m_w = nullptr;
        TestPrompts::end(m_prompts);
    }

    void aFilterTypedAndClearedLeavesEveryRowInOrder()
    {
        // Sorted by each column in turn, both ways: a filter typed and cleared, and "Hide down"
        // ticked and cleared, bring their rows back in the chosen order, the silent one last.
        click(QStringLiteral("refreshAll"));
        // The rows are probed once; what follows only sorts and filters them, so the values
        // compared do not change between the columns.
        QVERIFY(refreshed());
        QCOMPARE(m_w->statusLine()->shownCount->text(), QStringLiteral("5 servers"));
        const QAbstractItemModel* shown = m_w->table()->model();
        // Gives an empty text when the order is right, otherwise words for the first wrong pair.
        // Comparing each row with the next is enough, because an order that holds between
        // neighbours holds for the whole list.
        const auto inOrder = [&](int c, Qt::SortOrder order) -> QString {
            for (int r = 0; r + 1 < shown->rowCount(); ++r) {
                const QModelIndex a = shown->index(r, c), b = shown->index(r + 1, c);
                const bool aDown = a.data(ServerTableModel::DownRole).toBool(),
                           bDown = b.data(ServerTableModel::DownRole).toBool();
                if (aDown && !bDown)
                    return QStringLiteral("a down row before a live one at row %1").arg(r);
                // The one step from the live rows to the down ones: their values are not compared,
                // since being down counts before the column.
                if (aDown != bDown)
                    continue;
                const QVariant x = a.data(ServerTableModel::SortRole), y = b.data(ServerTableModel::SortRole);
                // Wrong only when the two are strictly the wrong way round: ascending 20 then 10
                // fails, 10 then 10 passes. Ties may therefore stand in either order.
                const bool wrong = order == Qt::AscendingOrder ? QVariant::compare(y, x) == QPartialOrdering::Less
                                                               : QVariant::compare(x, y) == QPartialOrdering::Less;
                if (wrong)
                    return QStringLiteral("rows %1 and %2: %3 then %4")
                        .arg(r)
                        .arg(r + 1)
                        .arg(a.data().toString(), b.data().toString());
            }
            return QString();
        };
        for (int c = 0; c < ServerTableModel::ColumnCount; ++c)
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                // Sorts through the view without a click, so that the loop can ask for both
                // directions and for columns that are out of sight.
                m_w->table()->sortByColumn(c, order);
                QTest::keyClicks(m_w->sourcesBar()->quickFilter, QStringLiteral("near"));
                // Tried repeatedly, because the table may follow the box a moment later.
                QTRY_COMPARE(shown->rowCount(), 1);
                m_w->sourcesBar()->quickFilter->clear();
                QTRY_COMPARE(shown->rowCount(), 5);
                QString wrong = inOrder(c, order);
                QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("column %1: %2").arg(c).arg(wrong)));
                m_w->sourcesBar()->hideDown->setChecked(true);
                // Only the silent server goes, which leaves four.
                QTRY_COMPARE(shown->rowCount(), 4);
                m_w->sourcesBar()->hideDown->setChecked(false);
                QTRY_COMPARE(shown->rowCount(), 5);
                wrong = inOrder(c, order);
                QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("column %1, hide down: %2").arg(c).arg(wrong)));
            }
    }

    void refreshSortAndHide()
    {
        click(QStringLiteral("refreshAll"));
        // Checked right after the click: the refresh can be stopped from its first moment.
        QVERIFY(m_w->action(QStringLiteral("stop"))->isEnabled());
        QVERIFY(refreshed());
        QCOMPARE(m_w->model()->size(), 5);   // four from the list, the favourite
        // Only the first sentence is compared, as the status line may go on with others.
        QCOMPARE(firstSentence(m_w->statusLine()->text->text()), QStringLiteral("5 servers: 4 answered, 1 down"));
        QVERIFY(m_w->statusLine()->lastRefresh->text().startsWith(QStringLiteral("Last refresh ")));

        // Sorted by game ping, nearest first; the silent one last and grey.
        QStringList names = column(ServerTableModel::Name);
        QCOMPARE(names.first(), QStringLiteral("Near"));
        // The simulated delays are 25 and 60 ms, far enough apart that a busy machine does not
        // swap them.
        QVERIFY(names.indexOf(QStringLiteral("<b>Mid</b>")) < names.indexOf(QStringLiteral("Far")));
        QCOMPARE(names.last(), QStringLiteral("down: no answer to 3 queries"));
        const int down = shownRow(QStringLiteral("127.0.0.34:27910"));
        QCOMPARE(down, 4);
        QCOMPARE(m_w->table()->model()->index(down, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
        QCOMPARE(cell(down, ServerTableModel::Ping), QStringLiteral("\u2013"));
        const int far = shownRow(QStringLiteral("127.0.0.32:27910"));
        // The delay is the least the ping can be; there is no upper bound, since the machine adds
        // its own time.
        QVERIFY2(cell(far, ServerTableModel::Ping).toInt() >= 60, qPrintable(cell(far, ServerTableModel::Ping)));
        // Players and places as given to the simulator, players=2 and max=8.
        QCOMPARE(cell(shownRow(QStringLiteral("127.0.0.31:27910")), ServerTableModel::Players), QStringLiteral("2/8"));
        const int mid = shownRow(QStringLiteral("127.0.0.33:27910"));
        QCOMPARE(cell(mid, ServerTableModel::Game), QStringLiteral("ctf"));
        QCOMPARE(cell(mid, ServerTableModel::Favorite), QStringLiteral("\u2605"));
        QCOMPARE(cell(mid, ServerTableModel::Version), QStringLiteral("q2sim 1.0"));

        // By players, numerically, most first on the second click; the down row stays last.
        clickHeader(ServerTableModel::Players);
        clickHeader(ServerTableModel::Players);
        QCOMPARE(m_w->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Mid was started without a maximum, and the simulator reports 16 for it.
        QCOMPARE(column(ServerTableModel::Players).first(), QStringLiteral("5/16"));
        QCOMPARE(column(ServerTableModel::Name).first(), QStringLiteral("<b>Mid</b>"));
        QCOMPARE(column(ServerTableModel::Address).last(), QStringLiteral("127.0.0.34:27910"));
        clickHeader(ServerTableModel::Name);
        // Only the four live rows; the fifth is the silent one, which stays last under any sort.
        // The name with markup comes first because the character < sorts before the letters.
        QCOMPARE(column(ServerTableModel::Name).mid(0, 4),
                 (QStringList{QStringLiteral("<b>Mid</b>"), QStringLiteral("Far"), QStringLiteral("Lossy"),
                              QStringLiteral("Near")}));

        QTest::mouseClick(m_w->sourcesBar()->hideDown, Qt::LeftButton);
        QCOMPARE(m_w->table()->model()->rowCount(), 4);
        QVERIFY(shownRow(QStringLiteral("127.0.0.34:27910")) < 0);
        QTest::mouseClick(m_w->sourcesBar()->hideDown, Qt::LeftButton);
        QCOMPARE(m_w->table()->model()->rowCount(), 5);

        // The sort, the sources and the filter come back in the next window.
        clickHeader(ServerTableModel::Map);
        QTest::mouseClick(m_w->sourcesBar()->hideDown, Qt::LeftButton);
        // The window is closed and then deleted, so that its settings are in the file before the
        // next one reads them.
        m_w->close();
        delete m_w;
        openWindow();
        QCOMPARE(m_w->table()->horizontalHeader()->sortIndicatorSection(), int(ServerTableModel::Map));
        QCOMPARE(m_w->sourcesBar()->listUrl->text(), m_http.url(QStringLiteral("list.txt")));
        QVERIFY(m_w->sourcesBar()->hideDown->isChecked());
    }

    void aWaitOnSilentServersPaintsNoRowsAndNoProgress()
    {
        // Once the live server is in, the refresh waits on the silent one's retries: the table is
        // painted only for what changes, the progress bar not at all, until its result comes.
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.33:27910\r\nMid\r\n127.0.0.34:27910\r\nSilent\r\n");
        // With the list off, only the two favourites are asked, one that answers and one that does
        // not.
        m_w->sourcesBar()->useList->setChecked(false);
        m_w->sourcesBar()->useFavorites->setChecked(true);
        auto* progress = m_w->findChild<QProgressBar*>();
        QVERIFY(progress);
        // Counts the paint events of each widget it watches. Returning false lets each event go on
        // to its widget, so watching changes nothing on the screen.
        struct Painted : QObject {
            QHash<QObject*, int> paints;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                paints[o] += e->type() == QEvent::Paint;
                return false;
            }
        } painted;
        click(QStringLiteral("refreshAll"));
        // One answer in and the silent server still open: from here the refresh only waits.
        QVERIFY(Peers::waitFor([this] { return m_w->engine()->answeredCount() == 1; }, 5000));
        QTest::qWait(100);   // its row and the status line painted
        QVERIFY(progress->isVisible());
        // Installed after the live server's row is drawn, so those paints are not counted.
        progress->installEventFilter(&painted);
        m_w->table()->viewport()->installEventFilter(&painted);
        QElapsedTimer waited;
        waited.start();
        int changes = 0;
        // Each change of a row reported by the model may cause painting, so the changes are
        // counted along with the paints and set the limit below.
        auto counting = connect(m_w->model(), &QAbstractItemModel::dataChanged, this, [&] { ++changes; });
        // Two finished means that the silent server has been given up as well.
        QVERIFY(Peers::waitFor([this] { return m_w->engine()->finishedCount() == 2; }, 5000));
        disconnect(counting);
        const qint64 ms = waited.elapsed();
        // Taken off before the counts are read, so that painting its final result does not add to
        // them.
        progress->removeEventFilter(&painted);
        m_w->table()->viewport()->removeEventFilter(&painted);
        QVERIFY2(ms >= 150, qPrintable(QString::number(ms)));   // a wait worth the name
        QCOMPARE(painted.paints.value(progress), 0);
        // A row that changes (its ICMP numbers coming in) may cost a pass or two; nothing else does.
        const int paints = painted.paints.value(m_w->table()->viewport());
        // The limit grows with the changes seen: none allow two paints, one allows four. A table
        // repainted on a timer during the wait would go beyond it.
        QVERIFY2(paints <= 2 * (changes + 1),
                 qPrintable(QStringLiteral("%1 paints, %2 changes").arg(paints).arg(changes)));
        QVERIFY(refreshed());
    }

    void settingsWrittenAfterTheRefreshNotDuringIt()
    {
        // A change just before F5 is written when the refresh is over, not while the table fills;
        // a change while idle a moment after it's made.
        delete m_w;
        {
            QSettings s = browserSettings();
            // Written while no window is open, because the window about to be made must start with
            // this value. Three queries 700 ms apart give the refresh its length.
            s.setValue(QStringLiteral("probe/attemptSpacingMs"), 700);   // the silent server holds it 2 s
        }
        openWindow();
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.33:27910\r\nMid\r\n127.0.0.34:27910\r\nSilent\r\n");
        // These two changes are what has to be written; the refresh is started before their delay
        // is over.
        m_w->sourcesBar()->useList->setChecked(false);
        m_w->sourcesBar()->useFavorites->setChecked(true);
        // Reads through a new settings object each time, so it sees what is in the file. An ini
        // file keeps values as text, and a key not yet written gives an empty text, which also
        // differs from "false".
        auto written = [] { return browserSettings().value(QStringLiteral("sources/useList")).toString(); };
        QCOMPARE_NE(written(), QStringLiteral("false"));
        click(QStringLiteral("refreshAll"));
        // Two spacings of 700 ms: the third query of the silent server has not run out yet, so the
        // refresh must still be going, as the next line makes sure.
        QTest::qWait(1400);
        QVERIFY(m_w->engine()->running());
        QCOMPARE_NE(written(), QStringLiteral("false"));
        QVERIFY(refreshed());
        QTRY_COMPARE(written(), QStringLiteral("false"));

        m_w->sourcesBar()->useList->setChecked(true);
        // Nothing is running now, so the change must reach the file without a refresh to end
        // first.
        QVERIFY(Peers::waitFor([&] { return written() == QLatin1String("true"); }, 3000));
    }

    void filtersNarrowWithoutDroppingRows()
    {
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        QCOMPARE(m_w->statusLine()->shownCount->text(), QStringLiteral("5 servers"));
        // Sorted here so that the checks below do not depend on the order in the table.
        auto names = [this] {
            QStringList n = column(ServerTableModel::Name);
            n.sort();
            return n;
        };
        // Capitals typed for a name in mixed case: the filter does not mind the case.
        QTest::keyClicks(m_w->sourcesBar()->quickFilter, QStringLiteral("NEAR"));
        QCOMPARE(names(), QStringList{QStringLiteral("Near")});
        QCOMPARE(m_w->statusLine()->shownCount->text(), QStringLiteral("1 of 5 shown"));
        m_w->sourcesBar()->quickFilter->clear();
        // The simulator numbers its players from 1, so a server with five of them has a Player5.
        // The text is looked for in the names of the players too, though the table has no column
        // for them.
        QTest::keyClicks(m_w->sourcesBar()->quickFilter,
                         QStringLiteral("player5"));   // a player's name: only Mid has five
        QCOMPARE(names(), QStringList{QStringLiteral("<b>Mid</b>")});
        m_w->sourcesBar()->quickFilter->clear();
        // A part of the word is enough: dm8 is found in q2dm8 but not in Near's q2dm1.
        QTest::keyClicks(m_w->sourcesBar()->quickFilter, QStringLiteral("dm8"));   // Far's map
        QCOMPARE(names(), QStringList{QStringLiteral("Far")});
        m_w->sourcesBar()->quickFilter->clear();
        QTest::keyClicks(m_w->sourcesBar()->quickFilter, QStringLiteral("127.0.0.35"));
        QCOMPARE(names(), QStringList{QStringLiteral("Lossy")});
        m_w->sourcesBar()->quickFilter->clear();

        QTest::mouseClick(m_w->sourcesBar()->hideEmpty, Qt::LeftButton);   // Far has nobody on it
        QVERIFY(!names().contains(QStringLiteral("Far")));
        QCOMPARE(m_w->table()->model()->rowCount(), 4);   // the down one stays: "Hide down" is its box
        QTest::mouseClick(m_w->sourcesBar()->hideEmpty, Qt::LeftButton);
        m_w->sourcesBar()->maxPing->setValue(40);   // Far answers after 60 ms
        // The delays are 0, 10 and 25 ms for the three that stay. The silent server goes as well,
        // since it has no ping that could be within the limit.
        QCOMPARE(names(), (QStringList{QStringLiteral("<b>Mid</b>"), QStringLiteral("Lossy"), QStringLiteral("Near")}));
        // Zero is no limit, so Far and the silent server come back.
        m_w->sourcesBar()->maxPing->setValue(0);
        QCOMPARE(m_w->table()->model()->rowCount(), 5);
        QCOMPARE(m_w->statusLine()->shownCount->text(), QStringLiteral("5 servers"));
    }

    void commandLineListsWhatTheWindowLists()
    {
        // The same servers with the same cells, the window's and "zentrova --query"'s (one session
        // each, the same sources), for the columns that do not vary between two probes.
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // Ping, ICMP, loss and hops are left out, as each probe measures them anew.
        const QList<int> fixed{ServerTableModel::Favorite, ServerTableModel::Players, ServerTableModel::Map,
                               ServerTableModel::Name,     ServerTableModel::Game,    ServerTableModel::Version,
                               ServerTableModel::Address};
        QStringList shown;
        for (int r = 0; r < m_w->table()->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c : fixed)
                cells << cell(r, c);
            shown << cells.join(QLatin1Char('|'));
        }
        // The program runs as a process of its own and inherits the test's environment, with the
        // same configuration and cache folders.
        QProcess p;
        // The program finds Zentrova.fav through its working folder, so it must be started in the
        // one the window uses.
        p.setWorkingDirectory(m_work->path());
        p.start(QStringLiteral(ZENTROVA_BIN_DIR "/app/zentrova"),
                {QStringLiteral("--query"), QStringLiteral("--list"), m_http.url(QStringLiteral("list.txt")),
                 QStringLiteral("--favorites"), QStringLiteral("--format"), QStringLiteral("csv")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        const QStringList head = lines[0].trimmed().split(QLatin1Char(','));
        QStringList listed;
        for (int k = 1; k < lines.size(); ++k) {
            // Splitting at commas is right only while no field is quoted, so this is checked for
            // each line before it is split.
            QVERIFY2(!lines[k].contains(QLatin1Char('"')), qPrintable(lines[k]));   // no field here needs quotes
            const QStringList fields = lines[k].trimmed().split(QLatin1Char(','));
            QStringList cells;
            // The column is found by the word in the heading and not by its place. A heading that
            // is missing gives index -1 and an empty cell, and the comparison then fails.
            for (int c : fixed)
                cells << fields.value(head.indexOf(QString::fromUtf8(ServerColumns[c].word)));
            listed << cells.join(QLatin1Char('|'));
        }
        // The window sorts by ping and two probes measure different pings, so both lists are put
        // in the same order before they are compared.
        shown.sort();
        listed.sort();
        QCOMPARE(listed, shown);
        // Guards against two lists that are equal because both are short or empty.
        QCOMPARE(listed.size(), 5);
    }

    void detailsOfTheSelectedServer()
    {
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        ServerDetails* d = m_w->details();
        QCOMPARE(d->heading()->text(), QStringLiteral("Select a server to see its players and settings."));
        select(QStringLiteral("127.0.0.31:27910"));
        QVERIFY(d->heading()->text().startsWith(QStringLiteral("Near")));
        // Selecting a server asks it for its details again; the panel's contents are read when
        // that has ended.
        QVERIFY(Peers::waitFor([&] { return !d->asking(); }, 3000));
        QVERIFY2(d->age()->text().startsWith(QStringLiteral("Data from ")), qPrintable(d->age()->text()));
        // Players by frags, most first; by ping on a click of its heading.
        QTreeWidget* players = d->players();
        // One entry for each of the two players the simulator was told to have.
        QCOMPARE(players->topLevelItemCount(), 2);
        QCOMPARE(players->topLevelItem(0)->text(0), QStringLiteral("Player2"));
        QCOMPARE(players->topLevelItem(0)->text(1), QStringLiteral("6"));
        // Column 2 is the player's ping; sorted ascending, the lowest comes first.
        players->sortByColumn(2, Qt::AscendingOrder);
        QCOMPARE(players->topLevelItem(0)->text(2), QStringLiteral("21"));
        // Settings, dmflags in words.
        QTreeWidget* settings = d->settings();
        QTreeWidgetItem* dmflags = nullptr;
        QString hostname;
        // The entries are found by their key, so the test does not depend on the order of the
        // settings.
        for (int i = 0; i < settings->topLevelItemCount(); ++i) {
            if (settings->topLevelItem(i)->text(0) == QLatin1String("dmflags"))
                dmflags = settings->topLevelItem(i);
            if (settings->topLevelItem(i)->text(0) == QLatin1String("hostname"))
                hostname = settings->topLevelItem(i)->text(1);
        }
        QCOMPARE(hostname, QStringLiteral("Near"));
        QVERIFY(dmflags);
        QCOMPARE(dmflags->text(1), QStringLiteral("20"));
        // 20 is 16 + 4, two bits set, hence two entries below the number.
        QCOMPARE(dmflags->childCount(), 2);
        QCOMPARE(dmflags->child(0)->text(1), QStringLiteral("Weapons stay"));
        QCOMPARE(dmflags->child(1)->text(1), QStringLiteral("Instant items"));
        // Another server: its own players.
        select(QStringLiteral("127.0.0.33:27910"));
        QVERIFY(Peers::waitFor([&] { return !d->asking(); }, 3000));
        // Five and not seven: the players of the server selected before are taken out first.
        QCOMPARE(players->topLevelItemCount(), 5);
    }

    void dmflagsInWords()
    {
        // No bit set gives an empty list and not a word for none.
        QCOMPARE(DmFlags::names(0), QStringList());
        // 1 + 2048 has two bits set; the names come with the lowest bit first.
        QCOMPARE(DmFlags::names(1 | 2048), (QStringList{QStringLiteral("No health"), QStringLiteral("No armour")}));
        QCOMPARE(DmFlags::names(qint64(1) << 20), QStringList{QStringLiteral("No spheres")});
        // A bit without a name is still shown, with its value: 1 shifted by 30 is 1073741824. The
        // shift is done in 64 bits, as the function takes them.
        QCOMPARE(DmFlags::names(qint64(1) << 30), QStringList{QStringLiteral("Flag 1073741824")});
    }

    void autoRefreshFavouritesOnlyAndNeverOnTopOfARefresh()
    {
        QVERIFY(!m_w->sourcesBar()->autoRefresh->isChecked());   // off by default
        QVERIFY(!m_w->autoRefreshTimer()->isActive());
        QTest::mouseClick(m_w->sourcesBar()->autoRefresh, Qt::LeftButton);
        // Timers count in milliseconds, so the five minutes set at first are 300000.
        QCOMPARE(m_w->autoRefreshTimer()->interval(), 5 * 60 * 1000);
        m_w->sourcesBar()->autoMinutes->setValue(2);
        QCOMPARE(m_w->autoRefreshTimer()->interval(), 2 * 60 * 1000);
        m_w->sourcesBar()->autoWhat->setCurrentIndex(1);   // favourites only, whatever the sources say
        int resets = 0;
        // A refresh resets the model as it starts, so the resets count the refreshes begun.
        connect(m_w->model(), &QAbstractItemModel::modelReset, this, [&] { ++resets; });
        // Shortens only the timer's interval; the box still says two minutes.
        m_w->autoRefreshTimer()->setInterval(50);   // minutes are long for a test
        QVERIFY(Peers::waitFor([&] { return resets > 0; }, 3000));
        QVERIFY(refreshed());
        // The list is still ticked as a source and would have made it five.
        QCOMPARE(m_w->model()->size(), 1);   // the favourite alone, not the list
        QCOMPARE(m_w->model()->row(0).summary().name, QStringLiteral("<b>Mid</b>"));
        // A refresh that takes a while (a silent favourite): the timer's ticks start none meanwhile.
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.34\r\nSilent\r\n");
        m_w->autoRefreshTimer()->stop();
        resets = 0;
        click(QStringLiteral("refreshAll"));
        // The reset happens within the click, so the count is already one when the timer starts
        // again.
        QCOMPARE(resets, 1);
        m_w->autoRefreshTimer()->start(20);
        // About fifteen ticks of 20 ms pass while the silent server is waited for; a tick that
        // started a refresh would raise the count above one.
        QTest::qWait(300);
        QVERIFY(m_w->engine()->running());
        QCOMPARE(resets, 1);
        // Ends the refresh before the timer, so that neither is still working when the window is
        // deleted.
        m_w->stop();
        m_w->autoRefreshTimer()->stop();
    }

    void compareWithAGroupInTheMatcher()
    {
        // Anna's saved list names three servers; the browser's refresh joins as the second player.
        ListFile::Lists group;
        group.playerCount = 1;
        group.serverCount = 3;
        // The lists of a file count players and servers from 0; the matcher's state checked below
        // counts them from 1.
        group.names = {QStringLiteral("Anna")};
        std::vector<ServerRecord> anna;
        for (const auto& [address, ping] :
             {std::pair{"127.0.0.31", 40}, std::pair{"127.0.0.32", 20}, std::pair{"127.0.0.99", 30}}) {
            ServerRecord r;
            r.address = ZentrovaMod::AddrToLong(QString::fromLatin1(address));
            r.port = 27910;
            r.ping = ping;
            // Records hold texts of fixed width, the name filled to 50 characters and the version
            // to 5, which is why "3.19" has a space after it.
            r.name = ServerLine::fixed(QString::fromLatin1(address), ServerLine::NameWidth);
            r.version = QStringLiteral("3.19 ");
            anna.push_back(r);
        }
        group.records = {anna};
        const QString file = m_work->filePath(QStringLiteral("group.Qrx"));
        writeFile(file, ListFile::encode(group));
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // The measured ping is kept from before the comparison, since the matcher must get the
        // number the table shows.
        const int farPing = cell(shownRow(QStringLiteral("127.0.0.32:27910")), ServerTableModel::Ping).toInt();
        // The file and the name are given before the click, because the dialogs open and are
        // answered inside it.
        m_prompts->expectFile(file);
        m_prompts->expectInput(QStringLiteral("Give me your name:"), QStringLiteral("Bob"));
        bool shown = false;
        // Called while the matcher is open. The checks are made here, as its lists are gone once
        // it is closed.
        m_w->onMatcherShown = [&](frmMatch& matcher) {
            struct Close {
                frmMatch& m;
                // Closes the matcher when the callback is left, whichever way, so that the click
                // which opened it can come to its end.
                ~Close() { m.cmbCancel->click(); }   // also when a check below fails
            } close{matcher};
            shown = true;
            const ProgramState& s = matcher.state();
            QVERIFY(&s != &programState());   // the matcher's own lists, not the main window's
            QCOMPARE(s.PlayerCount, 2);
            QCOMPARE(s.PlayerNames[2].trimmed(), QStringLiteral("Bob"));
            // Player 2 is Bob and server 2 is the second in Anna's list, 127.0.0.32. Index 0 is
            // unused in both vectors.
            QCOMPARE(s.PlayerRecords[2][2].ping, farPing);
            QVERIFY(farPing >= 60);
            QCOMPARE(s.PlayerRecords[2][3].ping, 0);    // a server the refresh did not list
            QCOMPARE(s.PlayerRecords[1][1].ping, 40);   // Anna's as she saved them
        };
        click(QStringLiteral("compareWithGroup"));
        // The checks sit in a callback; had it never been called, they would not have failed
        // either.
        QVERIFY(shown);
    }

    void buddiesMarkedFoundAndFiltered()
    {
        // The case differs from the server's own spelling, Player5, to show that buddies are
        // matched without regard to it. Nobody is on none of the servers.
        m_prompts->expectInput(QStringLiteral("Buddy names (separated by commas):"), QStringLiteral("player5, Nobody"));
        QTest::mouseClick(m_w->findChild<QPushButton*>(QStringLiteral("editBuddies")), Qt::LeftButton);
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // Only Mid has a fifth player.
        const QString found = QStringLiteral(". Buddies playing: Player5 on <b>Mid</b>");
        const QString status = m_w->statusLine()->text->text();
        // The sentence stands at the end or is followed by another one; the full stop and space
        // keep a longer name from passing as this one.
        QVERIFY2(status.endsWith(found) || status.contains(found + QStringLiteral(". ")), qPrintable(status));
        const int mid = shownRow(QStringLiteral("127.0.0.33:27910"));
        QAbstractItemModel* shown = m_w->table()->model();
        // The colour is looked for in the ping's cell, which shows that the mark covers more than
        // the name.
        QVERIFY(shown->index(mid, ServerTableModel::Ping).data(Qt::BackgroundRole).isValid());
        QCOMPARE(shownAsTip(shown->index(mid, ServerTableModel::Name).data(Qt::ToolTipRole).toString()),
                 QStringLiteral("Buddies here: Player5"));
        // A background colour cannot be heard, so the buddies are also in the text a screen reader
        // gets.
        QCOMPARE(shown->index(mid, ServerTableModel::Name).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("<b>Mid</b>, buddies here: Player5"));
        const int near = shownRow(QStringLiteral("127.0.0.31:27910"));
        // The counterpart: a server without a buddy has no colour at all, not merely another one.
        QVERIFY(!shown->index(near, ServerTableModel::Ping).data(Qt::BackgroundRole).isValid());
        QTest::mouseClick(m_w->sourcesBar()->buddiesOnly, Qt::LeftButton);
        QCOMPARE(column(ServerTableModel::Name), QStringList{QStringLiteral("<b>Mid</b>")});
        QTest::mouseClick(m_w->sourcesBar()->buddiesOnly, Qt::LeftButton);
        QCOMPARE(shown->rowCount(), 5);
        // Remembered by the next window.
        m_w->close();
        delete m_w;
        openWindow();
        // Kept as typed, the one not found among them, and not as some server spells it.
        QCOMPARE(m_w->model()->buddies(), (QStringList{QStringLiteral("player5"), QStringLiteral("Nobody")}));
    }

    void fullAndLockedServersHidden()
    {
        // Locked to join: hidden by "Hide locked"; locked to spectators alone: anyone may join it.
        for (const auto& [needPass, hidden] : {std::pair{0, false}, {1, true}, {2, false}, {3, true}}) {
            // The cases show that the lowest bit decides: 1 and 3 have it and are hidden, 0 and 2
            // do not and stay.
            ProbeResult r;
            r.state = ProbeResult::State::Answered;
            r.texts().summary.needPass = needPass;
            ServerSortModel::Filter f;
            f.hideLocked = true;
            QCOMPARE(ServerSortModel::passes(r, f), !hidden);
            // An empty filter hides nothing, whatever the password setting.
            QVERIFY(ServerSortModel::passes(r, {}));
        }
        // Built by hand, without a window or a server: passes() needs nothing but the result and
        // the filter.
        ProbeResult full, room;
        full.state = room.state = ProbeResult::State::Answered;
        full.texts().summary.players = 8;
        full.texts().summary.maxPlayers = 8;
        // One place left, 7 of 8, is the nearest a server can come to full without being hidden.
        room.texts().summary.players = 7;
        room.texts().summary.maxPlayers = 8;
        ServerSortModel::Filter f;
        f.hideFull = true;
        QVERIFY(!ServerSortModel::passes(full, f));
        QVERIFY(ServerSortModel::passes(room, f));
    }

    void changedRowsSortedAgainOnlyWhenTheyMove()
    {
        // A change that leaves a row where the sort puts it (an echo's numbers) is painted in
        // place; one that moves or hides it sorts and filters the table again.
        auto answered = [](int ping) {
            ProbeResult r;
            r.state = State::Answered;
            // The address is made from the ping only to give each row one of its own; it stays the
            // same when the ping changes later.
            r.addressText = QStringLiteral("10.0.0.%1:27910").arg(ping);
            r.gamePingMs = ping;
            return r;
        };
        ServerTableModel rows;
        rows.reset({answered(10), answered(20), answered(30), answered(40)});
        ServerSortModel sorted;
        sorted.setSourceModel(&rows);
        int resorts = 0;
        // The sort model reports a new order with layoutChanged; a row painted in place does not
        // cause it.
        connect(&sorted, &QAbstractItemModel::layoutChanged, this, [&] { ++resorts; });
        // Reads the pings in the order shown, going back to the source row for each, because the
        // order is what is tested and not the text of the cells.
        auto pings = [&] {
            QList<int> out;
            for (int r = 0; r < sorted.rowCount(); ++r)
                out << rows.row(sorted.mapToSource(sorted.index(r, 0)).row()).gamePingMs;
            return out;
        };
        // row is the row in the source model, whose numbers never change here; shown is the order
        // expected after the change; maxPing 0 is no limit.
        struct Step {
            const char* what;
            Qt::SortOrder order;
            int row, ping, icmp, maxPing;
            QList<int> shown;
            bool resorted;
        };
        // The steps build on each other. The pings by source row start as 10, 20, 30, 40 and are
        // 38, 50, 35, 40 after the fifth. The last step turns on a limit of 42, which leaves 35,
        // 38, 40, and then changes the 35 to 45, so that 38 and 40 remain.
        const QList<Step> steps{
            {"an echo's number, ascending", Qt::AscendingOrder, 1, 20, 18, 0, {10, 20, 30, 40}, false},
            {"a ping that stays between its neighbours", Qt::AscendingOrder, 2, 35, 18, 0, {10, 20, 35, 40}, false},
            {"a ping that moves it", Qt::AscendingOrder, 0, 38, -1, 0, {20, 35, 38, 40}, true},
            {"an echo's number, descending", Qt::DescendingOrder, 3, 40, 41, 0, {40, 38, 35, 20}, false},
            {"a ping that moves it, descending", Qt::DescendingOrder, 1, 50, -1, 0, {50, 40, 38, 35}, true},
            {"past the ping limit", Qt::AscendingOrder, 2, 45, -1, 42, {38, 40}, true},
        };
        for (const Step& s : steps) {
            // Sorting and filtering cause a new order themselves, so both are done before the
            // count is taken and only when the step asks for something else.
            if (sorted.sortOrder() != s.order || sorted.sortColumn() != ServerTableModel::Ping)
                sorted.sort(ServerTableModel::Ping, s.order);
            if (s.maxPing != sorted.filter().maxPingMs) {
                ServerSortModel::Filter f;
                f.maxPingMs = s.maxPing;
                sorted.setFilter(f);
            }
            const int before = resorts;
            // Starts from the row as it is, so that nothing but the ping and the ICMP number
            // changes.
            ProbeResult r = rows.row(s.row);
            r.gamePingMs = s.ping;
            r.icmpMs = s.icmp;
            rows.update(s.row, r);
            QCOMPARE(pings(), s.shown);
            // The words of the step are the failure's message, as the line alone would not say
            // which step it was.
            QVERIFY2((resorts > before) == s.resorted, s.what);
        }
    }

    // The order kept through batches of changes, rows coming in, filters and sorts is the one a
    // sort of everything would give (down rows last, ties in the rows' own order), and a selected
    // row stays selected wherever it moves.
    void theSortKeptThroughChangesIsAFullSortsOrder()
    {
        // A fixed seed gives the same servers and changes in each run, so a failure can be
        // repeated.
        QRandomGenerator random(37);
        auto server = [&](int n) {
            ProbeResult r;
            r.addressText = QStringLiteral("10.1.%1.%2:27910").arg(n / 256).arg(n % 256);
            // About one in five is down, enough to have many of them to keep at the end.
            r.state = random.bounded(5) == 0 ? State::Down : State::Answered;
            r.gamePingMs = int(random.bounded(40));   // many ties
            // Thirty names for 1500 servers, so that sorting by name has as many ties as sorting
            // by ping.
            r.texts().summary.name = QStringLiteral("Server %1").arg(random.bounded(30));
            return r;
        };
        QVector<ProbeResult> first;
        for (int n = 0; n < 1500; ++n)
            first << server(n);
        // The rows come into a table sorted while empty, as after a refresh that found none.
        ServerTableModel rows;
        ServerSortModel sorted;
        sorted.setSourceModel(&rows);
        // The order is asked for while there are no rows, so the first batch has to be sorted as
        // it comes in and not by this call.
        sorted.sort(ServerTableModel::Ping, Qt::AscendingOrder);
        rows.append(first);
        QItemSelectionModel selection(&sorted);
        // Works out the order from the source rows without using the sort model's own result, then
        // compares the two, so a mistake in keeping the order step by step cannot hide itself.
        const auto check = [&](const char* when) {
            const int column = sorted.sortColumn();
            const bool ascending = sorted.sortOrder() == Qt::AscendingOrder;
            // The source rows the filter lets through, in their own order: without a limit all of
            // them, with one only the live rows at or below it.
            QList<int> expected;
            for (int r = 0; r < rows.size(); ++r)
                if (sorted.filter().maxPingMs == 0 || rows.row(r).gamePingMs <= sorted.filter().maxPingMs)
                    if (!(sorted.filter().maxPingMs > 0 && rows.isDown(r)))
                        expected << r;
            const auto key = [&](int r) { return rows.data(rows.index(r, column), ServerTableModel::SortRole); };
            // A stable sort leaves equal rows in the source's order. Descending uses Greater and
            // does not turn the list round, which would turn the ties round too.
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                // Decided before the direction is looked at, so down rows come last both ways.
                // With a live row a and a down row b it gives true, a first.
                if (rows.isDown(a) != rows.isDown(b))
                    return rows.isDown(b);
                const QVariant x = key(a), y = key(b);
                const auto order = QVariant::compare(x, y);
                return ascending ? order == QPartialOrdering::Less : order == QPartialOrdering::Greater;
            });
            QList<int> shown;
            for (int r = 0; r < sorted.rowCount(); ++r)
                shown << sorted.mapToSource(sorted.index(r, 0)).row();
            QVERIFY2(shown == expected, when);
            // The way there and back for each source row: it leads to the same row again, or to an
            // invalid index when the filter hides it. The comparison above only goes from the
            // shown rows to the source.
            for (int r = 0; r < rows.size(); ++r) {
                const QModelIndex at = sorted.mapFromSource(rows.index(r, 0));
                QVERIFY2(!at.isValid() || sorted.mapToSource(at).row() == r, when);
            }
        };
        // The rows may be taken in over several turns of the event loop, so the count is waited
        // for.
        QTRY_VERIFY(sorted.rowCount() == rows.size());
        check("rows come into a sorted table");
        selection.select(sorted.index(700, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The selection is remembered by its source row. Rows are only added at the end here, so
        // that number goes on naming the same server.
        const int chosen = sorted.mapToSource(selection.selectedRows().value(0)).row();
        // Each step changes 60 rows in one batch, and each fifth one adds 100, steps 0 to 35. The
        // eight additions take the table from 1500 to 2300 rows.
        for (int step = 0; step < 40; ++step) {
            QVector<QPair<int, ProbeResult>> batch;
            for (int k = 0; k < 60; ++k) {
                // The same row can come up twice in a batch; the check afterwards reads the source
                // as it then is, so this does no harm to the test.
                const int r = int(random.bounded(rows.size()));
                ProbeResult changed = rows.row(r);
                changed.gamePingMs = int(random.bounded(40));
                changed.state = random.bounded(6) == 0 ? State::Down : State::Answered;
                batch.append({r, changed});
            }
            rows.update(batch);
            if (step % 5 == 0) {
                QVector<ProbeResult> more;
                // rows.size() does not change until the append below, so the new numbers go on
                // from the last row without a gap or a repeat.
                for (int k = 0; k < 100; ++k)
                    more << server(rows.size() + k);
                rows.append(more);
            }
            // Changes the column and the direction halfway, with the selected row still to be
            // followed.
            if (step == 15)
                sorted.sort(ServerTableModel::Name, Qt::DescendingOrder);
            // The limit also hides the down rows, so the steps from here to the clearing of the
            // filter have live rows only.
            if (step == 25) {
                ServerSortModel::Filter f;
                f.maxPingMs = 25;
                sorted.setFilter(f);
            }
            if (step == 32)
                sorted.setFilter({});
            // Settled on the next turns of the loop, at most a tenth of the time.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    // True when no down row stands before a live one, a cheap sign that the sort
                    // has caught up with the batch. The expression is evaluated anew at each try,
                    // so it sees the current order.
                    for (int r = 0; r + 1 < sorted.rowCount(); ++r)
                        if (rows.isDown(sorted.mapToSource(sorted.index(r, 0)).row())
                            && !rows.isDown(sorted.mapToSource(sorted.index(r + 1, 0)).row()))
                            return false;
                    return true;
                }(),
                5000);
            // Lets the loop turn once more for what is still queued before the full comparison.
            QTest::qWait(5);
            check(qPrintable(QStringLiteral("after step %1").arg(step)));
            // Until a filter hides it (a hidden row's selection goes, as in any view).
            const QModelIndexList selected = selection.selectedRows();
            // From step 25 the chosen row may be hidden by the limit, and a row that returns later
            // does not get its selection back.
            if (step < 25) {
                QVERIFY2(selected.size() == 1, qPrintable(QStringLiteral("step %1").arg(step)));
                QCOMPARE(sorted.mapToSource(selected[0]).row(), chosen);
            }
        }
    }

    void lossyServerListedInTenRefreshes()
    {
        // Leaves Lossy as the only server, so that it is row 0 and no other result can stand in
        // for it.
        m_w->sourcesBar()->useList->setChecked(false);
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.35\r\nLossy\r\n");
        // The simulator drops some of its answers by chance, so one refresh proves little; ten in
        // a row must each list it.
        for (int run = 0; run < 10; ++run) {
            click(QStringLiteral("refreshAll"));
            QVERIFY(refreshed());
            QCOMPARE(cell(0, ServerTableModel::Name), QStringLiteral("Lossy"));
            // The count of players shows that the row was filled from an answer and not only from
            // the favourite's description.
            QCOMPARE(cell(0, ServerTableModel::Players), QStringLiteral("1/16"));
        }
    }

    void connectStartsTheGame()
    {
        // A fake game that writes down how it was started.
        const QString game = m_work->filePath(QStringLiteral("games/quake2"));
        QVERIFY(QDir().mkpath(m_work->filePath(QStringLiteral("games"))));
        writeFile(game,
                  "#!/bin/sh\n"
                  // Written whole, then named: a reader never sees half of it.
                  "d=$(dirname \"$0\"); echo \"$@\" > \"$d/args.part\" && mv \"$d/args.part\" \"$d/args.txt\"\n");
        // Without the right to execute, the script could not be started.
        QFile::setPermissions(game, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString args = m_work->filePath(QStringLiteral("games/args.txt"));
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());

        // No game set yet: the browser asks for it once and keeps it.
        m_prompts->expectFile(game);
        const int near = shownRow(QStringLiteral("127.0.0.31:27910"));
        // visualRect is in the coordinates of the viewport, so the clicks go there and not to the
        // table itself, whose headings would shift them.
        const QRect cellRect = m_w->table()->visualRect(m_w->table()->model()->index(near, ServerTableModel::Name));
        QTest::mouseClick(m_w->table()->viewport(), Qt::LeftButton, {}, cellRect.center());
        QTest::mouseDClick(m_w->table()->viewport(), Qt::LeftButton, {}, cellRect.center());
        // The game is a separate process, so the file it writes is waited for.
        QVERIFY(Peers::waitFor([&] { return QFile::exists(args); }, 5000));
        // The basedir is the folder of the chosen program with its closing slash, followed by the
        // address of the row.
        QCOMPARE(readFile(args).trimmed(),
                 (QStringLiteral("+set basedir ") + m_work->filePath(QStringLiteral("games/"))
                  + QStringLiteral(" +connect 127.0.0.31:27910"))
                     .toLocal8Bit());
        // The choice is kept as one line in Zentrova.cfg, which is why the next join does not ask.
        QCOMPARE(readFile(QStringLiteral("Zentrova.cfg")), (game + QStringLiteral("\r\n")).toLocal8Bit());
        QCOMPARE(m_prompts->titles.value(0), QStringLiteral("Choose the Quake 2 program"));

        // Next time straight away, with Enter on the selected row.
        QFile::remove(args);
        select(QStringLiteral("127.0.0.32:27910"));
        m_w->activateWindow();
        QTest::keyClick(m_w->table(), Qt::Key_Return);
        // The file was removed before the key, so its return can only come from a new start of the
        // game.
        QVERIFY(Peers::waitFor([&] { return QFile::exists(args); }, 5000));
        QVERIFY(readFile(args).trimmed().endsWith("+connect 127.0.0.32:27910"));

        // Both joins are remembered, the latest first, and marked in the table.
        QCOMPARE(m_w->recent().addresses(),
                 (QStringList{QStringLiteral("127.0.0.32:27910"), QStringLiteral("127.0.0.31:27910")}));
        // The name is the one the server gave, kept beside the address.
        QCOMPARE(m_w->recent().played().first().name, QStringLiteral("Far"));
        // Column 0 holds a mark; for a server joined before and not a favourite it is the clock
        // sign.
        const QModelIndex farMark = m_w->table()->model()->index(shownRow(QStringLiteral("127.0.0.32:27910")), 0);
        QCOMPARE(farMark.data().toString(), QStringLiteral("\u25f7"));
        QVERIFY(farMark.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Joined ")));

        // Enter in the filter box goes to the table, and starts no game.
        QFile::remove(args);
        m_w->sourcesBar()->quickFilter->setFocus();
        QTest::keyClick(m_w->sourcesBar()->quickFilter, Qt::Key_Return);
        QVERIFY(m_w->table()->hasFocus());
        // Time enough for a game started by mistake to write its file; without the wait the next
        // check would come too early to notice.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(args));
        // Enter in the list address refreshes.
        m_w->sourcesBar()->listUrl->setFocus();
        QTest::keyClick(m_w->sourcesBar()->listUrl, Qt::Key_Return);
        // The button to stop becomes usable only when a refresh has begun, so it also makes the
        // wait on the next line a real one.
        QVERIFY(m_w->action(QStringLiteral("stop"))->isEnabled());
        QVERIFY(refreshed());
        QTest::qWait(300);
        // Return in the address box must not reach the table as well and join the selected server.
        QVERIFY(!QFile::exists(args));

        // The next window has them, and the Recent source alone lists just those two.
        delete m_w;
        openWindow();
        // Read from the settings when the window opens, before any refresh.
        QCOMPARE(m_w->recent().played().size(), 2);
        // With both off, the two joined servers can only come from the Recent source.
        for (QCheckBox* off : {m_w->sourcesBar()->useList, m_w->sourcesBar()->useFavorites})
            off->setChecked(false);
        m_w->sourcesBar()->useRecent->setChecked(true);
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        QStringList listed = column(ServerTableModel::Address);
        listed.sort();
        QCOMPARE(listed, (QStringList{QStringLiteral("127.0.0.31:27910"), QStringLiteral("127.0.0.32:27910")}));
    }

    void namedFiltersSavedChosenAndDeleted()
    {
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // Belongs to the window and goes with it, so it is fetched again after the window has been
        // replaced.
        SourcesBar* bar = m_w->sourcesBar();
        // Reads the menu at each call, as its entries change with what is saved. A separator
        // counts as an entry with an empty text.
        auto menuTexts = [&] {
            QStringList texts;
            for (QAction* a : bar->filterMenu->menu()->actions())
                texts << a->text();
            return texts;
        };
        // Chooses an entry by its text. A name that is not there fails the test, but the failure
        // returns from this function only.
        auto pick = [&](const QString& name) {
            for (QAction* a : bar->filterMenu->menu()->actions())
                if (a->text() == name)
                    return a->trigger();
            QFAIL(qPrintable(name));
        };
        QCOMPARE(menuTexts(),
                 (QStringList{QStringLiteral("No saved filters yet"), QString(), QStringLiteral("Save filter as\u2026"),
                              QStringLiteral("Delete filter")}));
        // Deleting is for the filter now in force, and none is.
        QVERIFY(!bar->deleteFilter->isEnabled());
        const QString ask = QStringLiteral("Save the filter and its boxes under the name:");
        m_w->sourcesBar()->quickFilter->setText(QStringLiteral("q2dm"));
        m_w->sourcesBar()->hideEmpty->setChecked(true);
        // Typed with spaces to spare: the name is kept as "Duel maps", the ends cut and the double
        // space made one.
        m_prompts->expectInput(ask, QStringLiteral("  Duel  maps "));
        bar->saveFilter->trigger();
        m_w->sourcesBar()->quickFilter->clear();
        m_w->sourcesBar()->hideEmpty->setChecked(false);
        // The second filter differs from the first in each of its parts, so that putting one back
        // after the other shows any part that is left over.
        m_w->sourcesBar()->maxPing->setValue(40);
        m_w->sourcesBar()->hideLocked->setChecked(true);
        m_prompts->expectInput(ask, QStringLiteral("Close"));
        bar->saveFilter->trigger();
        QCOMPARE(bar->filterMenu->text(), QStringLiteral("Close"));
        // A box changed: no longer that filter, and the button says so.
        m_w->sourcesBar()->hideLocked->setChecked(false);
        // The saved filters take the place of the line that said there were none, in the order
        // they were saved.
        QCOMPARE(menuTexts().mid(0, 2), (QStringList{QStringLiteral("Duel maps"), QStringLiteral("Close")}));
        QCOMPARE(bar->filterMenu->text(), QStringLiteral("Saved"));
        QVERIFY(!bar->deleteFilter->isEnabled());

        // Choosing one puts back its text and boxes; the table narrows to it.
        m_w->sourcesBar()->maxPing->setValue(0);
        // The ping limit was set to 0 and the boxes are off, so what the next lines find was put
        // there by this choice.
        pick(QStringLiteral("Duel maps"));
        QCOMPARE(m_w->sourcesBar()->quickFilter->text(), QStringLiteral("q2dm"));
        QVERIFY(m_w->sourcesBar()->hideEmpty->isChecked());
        QCOMPARE(m_w->sourcesBar()->maxPing->value(), 0);
        // Far has nobody on it; Lossy plays the first map.
        QTRY_COMPARE(column(ServerTableModel::Name).size(), 2);
        QStringList shown = column(ServerTableModel::Name);
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("Lossy"), QStringLiteral("Near")}));
        QCOMPARE(bar->filterMenu->text(), QStringLiteral("Duel maps"));
        m_w->sourcesBar()->quickFilter->clear();   // cleared: the name goes with it
        QCOMPARE(bar->filterMenu->text(), QStringLiteral("Saved"));
        pick(QStringLiteral("Duel maps"));

        // Saving under a name there is (any case) replaces it; the sets outlive the window.
        m_w->sourcesBar()->hideEmpty->setChecked(false);
        m_prompts->expectInput(ask, QStringLiteral("duel MAPS"));
        bar->saveFilter->trigger();
        // Still two: the name differs from a saved one only in its capitals and so replaces it.
        QCOMPARE(bar->filterSets().sets().size(), 2);
        delete m_w;
        openWindow();
        bar = m_w->sourcesBar();
        QCOMPARE(bar->filterSets().sets().size(), 2);
        // The box was cleared before the filter was saved again, and the new window reads that
        // later state.
        QVERIFY(!bar->filterSets().find(QStringLiteral("Duel maps"))->hideEmpty);
        // find() does not mind the case either: "close" finds "Close".
        QCOMPARE(bar->filterSets().find(QStringLiteral("close"))->maxPingMs, 40);
        pick(QStringLiteral("Close"));
        QCOMPARE(m_w->sourcesBar()->maxPing->value(), 40);
        QVERIFY(m_w->sourcesBar()->hideLocked->isChecked());
        // The entry names the filter it would delete, the one chosen on the lines before.
        QCOMPARE(bar->deleteFilter->text(), QStringLiteral("Delete \u201cClose\u201d"));
        bar->deleteFilter->trigger();
        QCOMPARE(bar->filterSets().sets().size(), 1);
        QCOMPARE(menuTexts().first(), QStringLiteral("duel MAPS"));   // the name as saved last
    }

    void pingHistoryGraphedMarkedAndKept()
    {
        // Each case is the ping before, the ping now and the mark expected. From 40 a rise of 29
        // is none and one of 30 is a jump; from 100 it takes 50 and 49 is not enough, so the step
        // needed grows with the ping. A fall is marked with -1. A ping of -1 stands for no answer
        // and gives no jump on either side.
        for (const auto& [before, now, jump] : {std::tuple{-1, 80, 0},
                                                {40, 69, 0},
                                                {40, 70, 1},
                                                {100, 149, 0},
                                                {100, 150, 1},
                                                {150, 100, -1},
                                                {20, -1, 0}})
            QCOMPARE(PingHistory::jump(before, now), jump);

        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.36:27910\r\nChanging\r\n");
        m_w->sourcesBar()->useList->setChecked(false);
        // Held by pointer so that the server can be stopped in the middle of the test and another
        // started on its address.
        auto sim = std::make_unique<Peers::Q2SimServers>();
        QVERIFY(sim->start({QStringLiteral("127.0.0.36:27910;name=Changing;delay=10")}));
        // Two refreshes at the same delay give a history to compare the later jump with.
        for (int i = 0; i < 2; ++i) {
            click(QStringLiteral("refreshAll"));
            QVERIFY(refreshed());
        }
        const QString address = QStringLiteral("127.0.0.36:27910");
        // Added on the writer's thread, a moment after the refresh.
        QTRY_COMPARE(m_w->model()->history().samples(address).size(), 2);
        // The small differences between two measurements at a 10 ms delay are no jump, so the
        // arrow is absent.
        QVERIFY(!cell(shownRow(address), ServerTableModel::Ping).contains(QStringLiteral("\u25b2")));
        // The server moves further away: the next refresh marks the jump.
        sim.reset();
        // The first simulator is gone by now, as both use the same address and port. From about 10
        // to 90 ms is far more than the 30 that a low ping needs.
        sim = std::make_unique<Peers::Q2SimServers>();
        QVERIFY(sim->start({QStringLiteral("127.0.0.36:27910;name=Changing;delay=90")}));
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        const QModelIndex ping = m_w->table()->model()->index(shownRow(address), ServerTableModel::Ping);
        QVERIFY2(ping.data().toString().endsWith(QStringLiteral(" \u25b2")), qPrintable(ping.data().toString()));
        QVERIFY(ping.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("The ping rose from ")));

        // The details draw the three, with the best and the worst.
        select(address);
        m_w->showDetails();
        PingGraph* graph = m_w->details()->pingGraph();
        // The third sample is the one from the refresh after the move.
        QTRY_COMPARE(graph->samples().size(), 3);
        QVERIFY(graph->isVisible());
        const QVector<PingHistory::Sample> samples = graph->samples();
        // At least the delay, and well under the 90 ms of the later server, so the two stages
        // cannot be mixed up.
        QVERIFY(samples[0].pingMs >= 10 && samples[0].pingMs < 60);
        QVERIFY(samples[2].pingMs >= 90);
        // The best is the lower of the first two and the worst is the third, since only that one
        // was measured at the longer delay.
        QCOMPARE(graph->summary(),
                 QStringLiteral("Best %1 ms, worst %2 ms in 3 refreshes")
                     .arg(std::min(samples[0].pingMs, samples[1].pingMs))
                     .arg(samples[2].pingMs));
        // A silent refresh is a gap in the line, said in the summary.
        sim.reset();
        // Nothing answers on the address now, and the refresh still adds a sample.
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        QTRY_COMPARE(m_w->model()->history().samples(address).size(), 4);
        // A refresh without an answer is kept as -1 and not left out, which is how the graph knows
        // of the gap.
        QCOMPARE(m_w->model()->history().samples(address).last().pingMs, -1);

        // Kept with the last results: the next start has all four.
        delete m_w;
        openWindow();
        // The three samples taken before the silent refresh must come back unchanged, followed by
        // one more.
        QCOMPARE(m_w->model()->history().samples(address),
                 samples + QVector<PingHistory::Sample>{m_w->model()->history().samples(address).last()});
        select(address);
        m_w->showDetails();
        QTRY_COMPARE(m_w->details()->pingGraph()->samples().size(), 4);
        // The silent refresh counts among the four and is named besides.
        QVERIFY(m_w->details()->pingGraph()->summary().endsWith(QStringLiteral(" in 4 refreshes, 1 silent")));
        // Draws the widget into a picture, so the drawing code runs with a history that has a gap
        // in it.
        QVERIFY(!m_w->details()->pingGraph()->grab().isNull());
    }

    void anEmptyFirstWindowSaysWhatToDo()
    {
        delete m_w;
        // Removed after the window is deleted, since a window that is going waits for its last
        // results to be written and could bring the file back.
        QFile::remove(m_home.filePath(QStringLiteral("cache/tarvenix/last-refresh.json")));
        openWindow();
        EmptyHint* hint = m_w->emptyHint();
        QVERIFY(hint->isVisible());
        QVERIFY(hint->text->text().startsWith(QStringLiteral("No servers yet.")));
        // Not an address on the clipboard: the list box gets the focus and the status line says how.
        m_w->sourcesBar()->listUrl->clear();
        // Text that is no address: it must not end up in the box, and no refresh may start.
        QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
        QTest::mouseClick(hint->pasteList, Qt::LeftButton);
        QVERIFY(m_w->sourcesBar()->listUrl->hasFocus());
        QVERIFY(m_w->statusLine()->text->text().startsWith(QStringLiteral("Copy the address of a server list")));
        QVERIFY(hint->isVisible());
        // An address: in the box, and the refresh runs at once; the hint goes with the first rows.
        m_w->sourcesBar()->useFavorites->setChecked(false);
        // With a space before and a line end after, as text copied from a page often is; the box
        // must get the address alone.
        QGuiApplication::clipboard()->setText(QStringLiteral(" ") + m_http.url(QStringLiteral("list.txt"))
                                              + QStringLiteral("\n"));
        QTest::mouseClick(hint->pasteList, Qt::LeftButton);
        QCOMPARE(m_w->sourcesBar()->listUrl->text(), m_http.url(QStringLiteral("list.txt")));
        QVERIFY(!hint->isVisible());
        QVERIFY(refreshed());
        // The favourites are off, so these are the four of the list.
        QCOMPARE(m_w->model()->size(), 4);
        QVERIFY(!hint->isVisible());

        // The other button turns the masters on and asks them.
        delete m_w;
        QFile::remove(m_home.filePath(QStringLiteral("cache/tarvenix/last-refresh.json")));
        openWindow();
        m_w->sourcesBar()->useList->setChecked(false);
        m_w->sourcesBar()->useFavorites->setChecked(false);
        // A master on the test's own machine, so that pressing the button does not go out to the
        // public ones.
        m_w->setMasters({QStringLiteral("127.0.0.1:1")});   // nothing listens: the refresh ends soon
        QVERIFY(m_w->emptyHint()->isVisible());
        QTest::mouseClick(m_w->emptyHint()->useMasters, Qt::LeftButton);
        QVERIFY(m_w->sourcesBar()->useMasters->isChecked());
        // Busy straight after the press: the button ticks the source and also starts the refresh.
        QVERIFY(m_w->session()->busy());
        QVERIFY(refreshed());
        QVERIFY(m_w->emptyHint()->isVisible());   // still nothing found, and it says how the refresh ended
        // The hint repeats the status line's sentence and goes on below it, so a user who looks at
        // the empty table learns why it is empty.
        QVERIFY2(m_w->emptyHint()->text->text().startsWith(QStringLiteral("No servers came: ")
                                                           + m_w->statusLine()->text->text() + QStringLiteral("\n")),
                 qPrintable(m_w->emptyHint()->text->text()));
        QVERIFY(m_w->statusLine()->text->text().contains(QStringLiteral("127.0.0.1:1")));
    }

    void theLastResultsShowAtStartAndADamagedFileIsIgnored()
    {
        // The next start shows the last refresh at once, greyed and with its age, until F5.
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        const QString file = m_home.filePath(QStringLiteral("cache/tarvenix/last-refresh.json"));
        delete m_w;   // waits for the file being written
        // Set to null because no window follows at once; if the next check fails, cleanup must not
        // delete the old one a second time.
        m_w = nullptr;
        QVERIFY(QFile::exists(file));
        openWindow();
        // Nothing was clicked, so the five rows can only come from the file.
        QCOMPARE(m_w->model()->size(), 5);
        const QString near = cell(shownRow(QStringLiteral("127.0.0.31:27910")), ServerTableModel::Name);
        QCOMPARE(near, QStringLiteral("Near"));
        QCOMPARE(m_w->table()->model()->index(0, ServerTableModel::Name).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::gray));
        // Its tip says where it comes from: the last run, not a source that failed just now.
        QVERIFY2(shownAsTip(m_w->table()->model()->index(0, ServerTableModel::Name).data(Qt::ToolTipRole).toString())
                     .endsWith(QStringLiteral(", from the last run: F5 asks it again.")),
                 qPrintable(m_w->table()->model()->index(0, ServerTableModel::Name).data(Qt::ToolTipRole).toString()));
        QVERIFY2(m_w->statusLine()->text->text().startsWith(QStringLiteral("Results of "))
                     && m_w->statusLine()->text->text().endsWith(QStringLiteral("just now \u2014 F5 to refresh")),
                 qPrintable(m_w->statusLine()->text->text()));
        // F5 asks them all afresh.
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // No colour of its own means that the row is drawn as usual; the grey went with the new
        // answer.
        QCOMPARE(m_w->table()
                     ->model()
                     ->index(shownRow(QStringLiteral("127.0.0.31:27910")), ServerTableModel::Name)
                     .data(Qt::ForegroundRole),
                 QVariant());
        delete m_w;
        m_w = nullptr;

        // A damaged file, or one cut short: said, and the window starts empty.
        const QByteArray whole = readFile(file);
        // One of these is a file cut in half and one is well-formed JSON with a row that cannot be
        // used, so being readable as JSON is not enough for a file to be taken.
        for (const QByteArray& bad : {whole.left(whole.size() / 2), QByteArray("\x00\xff garbage"),
                                      QByteArray(R"({"version":1,"rows":[{"listed":"x","state":9}]})")}) {
            // Written while no window is open, so that no window's own results replace it before
            // it is read.
            writeFile(file, bad);
            openWindow();
            // Nothing of a damaged file is used, not even the rows before the damage.
            QCOMPARE(m_w->model()->size(), 0);
            QVERIFY2(m_w->statusLine()->text->text().startsWith(QStringLiteral("The last results were not shown: ")
                                                                + file + QStringLiteral(" it is damaged")),
                     qPrintable(m_w->statusLine()->text->text()));
            delete m_w;
            m_w = nullptr;
        }
        openWindow();   // as cleanup expects
    }

    void aServerThatStopsAnsweringKeepsWhatItLastSaid()
    {
        // Down now, it keeps its last name, map and players, greyed and with when they were seen:
        // in the table, the details and the next start.
        auto gone = std::make_unique<Peers::Q2SimServers>();
        // A simulator for this test alone, because it has to stop while the others go on
        // answering.
        QVERIFY(gone->start({QStringLiteral("127.0.0.36:27910;name=Gone soon;map=q2dm2;players=3;max=12")}));
        // A list of its own under the web folder, with a server that goes and one that stays. The
        // favourite is the third row.
        writeFile(m_home.filePath(QStringLiteral("web/stops.txt")), "127.0.0.36:27910\n127.0.0.31:27910\n");
        m_w->sourcesBar()->listUrl->setText(m_http.url(QStringLiteral("stops.txt")));
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        QCOMPARE(cell(shownRow(QStringLiteral("127.0.0.36:27910")), ServerTableModel::Name),
                 QStringLiteral("Gone soon"));
        // Stops the server between two refreshes of the same window, so its earlier answer is
        // still known.
        gone.reset();
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // Run three times: after the first refresh without an answer, after the second, and in a
        // new window. The row must look the same each time.
        const auto check = [this](const QString& when) {
            QAbstractItemModel* shown = m_w->table()->model();
            const int r = shownRow(QStringLiteral("127.0.0.36:27910"));
            QVERIFY(r >= 0);
            QCOMPARE(shown->index(r, ServerTableModel::Ping).data().toString(), QStringLiteral("\u2013"));
            // Only the name says that the server is down and since when; map and players stay as
            // they were, without an addition.
            QCOMPARE(cell(r, ServerTableModel::Name), QStringLiteral("Gone soon (down, seen %1)").arg(when));
            QCOMPARE(cell(r, ServerTableModel::Map), QStringLiteral("q2dm2"));
            QCOMPARE(cell(r, ServerTableModel::Players), QStringLiteral("3/12"));
            QCOMPARE(shown->index(r, ServerTableModel::Name).data(Qt::ForegroundRole).value<QColor>(),
                     QColor(Qt::gray));
            QCOMPARE(r, shown->rowCount() - 1);   // down rows last, as ever
            m_w->table()->selectRow(r);
            QVERIFY(Peers::waitFor([&] { return !m_w->details()->asking(); }, 5000));
            QVERIFY2(m_w->details()->heading()->text().startsWith(QStringLiteral("Gone soon")),
                     qPrintable(m_w->details()->heading()->text()));
            QVERIFY2(m_w->details()->age()->text().startsWith(
                         QStringLiteral("no answer now; players and settings as seen at ")),
                     qPrintable(m_w->details()->age()->text()));
            // The three players last seen are still listed, though the server was asked again on
            // being selected.
            QCOMPARE(m_w->details()->players()->topLevelItemCount(), 3);
        };
        const int row = m_w->model()->size() > 0 ? shownRow(QStringLiteral("127.0.0.36:27910")) : -1;
        QVERIFY(row >= 0);
        // The table's rows are sorted, so the row is led back through the proxy to the source
        // model, which holds the result with its time.
        const qint64 seen = m_w->model()
                                ->row(static_cast<QAbstractProxyModel*>(m_w->table()->model())
                                          ->mapToSource(m_w->table()->model()->index(row, 0))
                                          .row())
                                .seenMs;
        QVERIFY(seen > 0);
        // Made with the model's own function, so the test does not repeat how a time is written.
        const QString when = ServerTableModel::seenText(seen);
        check(when);
        const QString tip = shownAsTip(
            m_w->table()->model()->index(row, ServerTableModel::Name).data(Qt::ToolTipRole).toString());
        // Stopped, its host says no server listens there.
        QVERIFY2(tip.startsWith(QStringLiteral(
                     "Gone soon: not answering now (down: the host says no server listens on that port). ")),
                 qPrintable(tip));
        // A refresh more, and a new start from the kept results: still the name it last gave.
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // The same text as before: a further refresh without an answer does not move the time at
        // which the server was last seen.
        check(when);
        delete m_w;
        m_w = nullptr;
        openWindow();
        // The new window has only the kept file to go by, and the name, the players and the time
        // must all be in it.
        check(when);
    }

    void selectionScrollAndDetailsSurviveARefresh()
    {
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // The height of three rows for a table of five, heading included, so that there is
        // something to scroll.
        m_w->table()->setFixedHeight(m_w->table()->verticalHeader()->defaultSectionSize() * 3);   // so it scrolls
        QScrollBar* bar = m_w->table()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        select(QStringLiteral("127.0.0.32:27910"));
        ServerDetails* d = m_w->details();
        auto* heading = d->findChild<QLabel*>(QStringLiteral("detailsHeading"));
        QVERIFY(heading);
        QTRY_COMPARE(heading->text().left(3), QStringLiteral("Far"));
        // Scrolled after the row is selected, because selecting can scroll the row into view and
        // would change the position to be kept.
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();
        auto* age = d->findChild<QLabel*>(QStringLiteral("detailsAge"));
        // Once by the button and once by the timer, as both ways must leave the user's place
        // alone.
        for (const bool automatic : {false, true}) {
            if (automatic)
                m_w->autoRefreshTimer()->start(10);
            else
                click(QStringLiteral("refreshAll"));
            // The timer's refresh starts a moment later. Without waiting for its beginning,
            // refreshed() would find the window idle and return before it.
            QVERIFY(Peers::waitFor([&] { return m_w->action(QStringLiteral("stop"))->isEnabled(); }, 3000));
            // Stopped once the refresh runs, so that a second one does not follow it.
            m_w->autoRefreshTimer()->stop();
            QVERIFY(refreshed());
            const QModelIndexList rows = m_w->table()->selectionModel()->selectedRows();
            QCOMPARE(rows.size(), 1);
            // The selection follows the server's address; its row number may have changed with the
            // new pings.
            QCOMPARE(cell(rows[0].row(), ServerTableModel::Address), QStringLiteral("127.0.0.32:27910"));
            // The current row is kept apart from the selection in a view, and the keyboard goes by
            // it, so it is checked too.
            QCOMPARE(cell(m_w->table()->currentIndex().row(), ServerTableModel::Address),
                     QStringLiteral("127.0.0.32:27910"));
            QVERIFY2(heading->text().startsWith(QStringLiteral("Far")), qPrintable(heading->text()));
            // A second can pass between the answer and this line, so both texts are right.
            QVERIFY2(age->text().contains(QStringLiteral("(now)")) || age->text().contains(QStringLiteral("(1 s ago)")),
                     qPrintable(age->text()));
            QCOMPARE(bar->value(), scrolled);
        }
        // Ctrl+R on the row: its details are of the new answer too.
        QTest::qWait(2100);   // the data ages
        // The details are more than two seconds old by now, so a text of one second or less can
        // only come from the answer to this refresh.
        click(QStringLiteral("refreshSelected"));
        QVERIFY(refreshed());
        QVERIFY2(age->text().contains(QStringLiteral("(now)")) || age->text().contains(QStringLiteral("(1 s ago)")),
                 qPrintable(age->text()));
    }

    void aFailedSourceKeepsItsLastResultsGreyed()
    {
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        QCOMPARE(m_w->model()->size(), 5);
        // The working address is kept to be put back at the end.
        const QString good = m_w->sourcesBar()->listUrl->text();
        // A file the web server does not have, so that this source fails and the favourites do
        // not.
        m_w->sourcesBar()->listUrl->setText(m_http.url(QStringLiteral("gone.txt")));
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // The favourite asked anew; the list's four kept from before, greyed, and the line says why.
        QCOMPARE(m_w->table()->model()->rowCount(), 5);
        const QString status = m_w->statusLine()->text->text();
        QVERIFY2(status.contains(QStringLiteral("HTTP error 404 File not found from ") + m_http.url("gone.txt")),
                 qPrintable(status));
        // Four of the five, the ones only the list had named.
        QVERIFY2(status.contains(QStringLiteral("4 servers kept from ")), qPrintable(status));
        const int near = shownRow(QStringLiteral("127.0.0.31:27910"));
        QCOMPARE(cell(near, ServerTableModel::Name), QStringLiteral("Near"));
        QAbstractItemModel* shown = m_w->table()->model();
        QCOMPARE(shown->index(near, ServerTableModel::Name).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
        QVERIFY(shownAsTip(shown->index(near, ServerTableModel::Name).data(Qt::ToolTipRole).toString())
                    .startsWith(QStringLiteral("The result of ")));
        const int mid = shownRow(QStringLiteral("127.0.0.33:27910"));
        // Mid comes from the favourites, a source that worked, so it has a new result and no grey.
        QVERIFY(!shown->index(mid, ServerTableModel::Name).data(Qt::ForegroundRole).isValid());
        // The list back: every row fresh again.
        m_w->sourcesBar()->listUrl->setText(good);
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        QCOMPARE(m_w->table()->model()->rowCount(), 5);
        // The sentence goes with its cause, once the list can be read again.
        QVERIFY(!m_w->statusLine()->text->text().contains(QStringLiteral("kept from")));
        QVERIFY(!shown->index(shownRow(QStringLiteral("127.0.0.31:27910")), ServerTableModel::Name)
                     .data(Qt::ForegroundRole)
                     .isValid());
    }

    void pingLimitKeepsTheLimitItself()
    {
        ProbeResult r;
        r.state = ProbeResult::State::Answered;
        ServerSortModel::Filter f;
        f.maxPingMs = 50;
        // One below, the limit itself and one above: only 51 is more than the 50 allowed.
        for (const auto& [ping, passes] : {std::pair{49, true}, {50, true}, {51, false}}) {
            r.gamePingMs = ping;
            QCOMPARE(ServerSortModel::passes(r, f), passes);
        }
    }

    void everyBoxHasAnAccessibleName()
    {
        const QList<QWidget*> named{m_w->sourcesBar()->listUrl,
                                    m_w->sourcesBar()->filePath,
                                    m_w->sourcesBar()->quickFilter,
                                    m_w->sourcesBar()->maxPing,
                                    m_w->sourcesBar()->autoMinutes,
                                    m_w->table(),
                                    m_w->details()->findChild<QWidget*>(QStringLiteral("players")),
                                    m_w->details()->findChild<QWidget*>(QStringLiteral("settings"))};
        // A set keeps equal names once, so it is as large as the list only if no two boxes share a
        // name.
        QSet<QString> names;
        for (QWidget* w : named) {
            QVERIFY(w);
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            names.insert(w->accessibleName());
        }
        QCOMPARE(names.size(), named.size());   // each its own
        // The button inside the box is made by Qt, which gives its action this object name; there
        // is no public function to get at it.
        auto* clear = m_w->sourcesBar()->quickFilter->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
        QVERIFY(clear);
        QCOMPARE(clear->text(), QStringLiteral("Clear the filter"));
    }

    void everyActionIsInTheMenuBar()
    {
        // The keyboard's and the screen reader's way to each: the window's actions all in its menus,
        // the Enter key's twins of Connect and Spectate aside.
        QSet<QAction*> inMenus;
        // Goes down through the submenus. It is a std::function and not a plain lambda because it
        // has to call itself by name.
        std::function<void(QMenu*)> collect = [&](QMenu* m) {
            for (QAction* a : m->actions()) {
                inMenus.insert(a);
                if (a->menu())
                    collect(a->menu());
            }
        };
        for (QAction* top : m_w->menuBar()->actions())
            if (top->menu())
                collect(top->menu());
        int checked = 0;
        // Only the window's own actions: those that its boxes and other children make for
        // themselves are not meant.
        for (QAction* a : m_w->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
            // Actions without a name are passed over as well, since a failure could not say which
            // one it was.
            if (a->objectName().isEmpty() || a->objectName().endsWith(QLatin1String("Enter")))
                continue;
            QVERIFY2(inMenus.contains(a), qPrintable(a->objectName()));
            ++checked;
        }
        // A floor for the number looked at, so that the test does not pass because the search or
        // the exceptions left nothing.
        QVERIFY(checked >= 20);
        // The column chooser among them, filled from the header as it opens.
        auto* columns = m_w->findChild<QMenu*>(QStringLiteral("columnsMenu"));
        QVERIFY(columns);
        // Sent by hand, which fills the menu without opening it on the screen.
        emit columns->aboutToShow();
        QCOMPARE(columns->actions().size(), int(ServerTableModel::ColumnCount));
    }

    void favouritesCopyAndSaveForTheMatcher()
    {
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        select(QStringLiteral("127.0.0.31:27910"));
        click(QStringLiteral("addFavorite"));
        click(QStringLiteral("addFavorite"));   // never twice
        // A new favourite goes to the end of the file, with the server's name as its description.
        // The second click added nothing.
        QCOMPARE(readFile(QStringLiteral("Zentrova.fav")),
                 QByteArray("127.0.0.33:27910\r\nMy mid\r\n127.0.0.31:27910\r\nNear\r\n"));
        QCOMPARE(cell(shownRow(QStringLiteral("127.0.0.31:27910")), ServerTableModel::Favorite),
                 QStringLiteral("\u2605"));
        select(QStringLiteral("127.0.0.33:27910"));
        m_w->action(QStringLiteral("removeFavorite"))->trigger();   // from the Server menu: off the toolbar
        QCOMPARE(readFile(QStringLiteral("Zentrova.fav")), QByteArray("127.0.0.31:27910\r\nNear\r\n"));
        // Only the star goes; the row stays in the table until the next refresh.
        QCOMPARE(cell(shownRow(QStringLiteral("127.0.0.33:27910")), ServerTableModel::Favorite), QString());

        select(QStringLiteral("127.0.0.32:27910"));
        click(QStringLiteral("copyAddress"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.32:27910"));

        const QString file = m_work->filePath(QStringLiteral("group.Qrx"));
        // Both answers are ready before the click, which asks for the file first and then for the
        // name.
        m_prompts->expectFile(file);
        m_prompts->expectInput(QStringLiteral("Your name:"), QStringLiteral("Bob"));
        click(QStringLiteral("saveForMatcher"));
        // Read back with the program's own decoder, so the check is of the contents and not of the
        // bytes.
        const ListFile::ReadResult r = ListFile::decode(readFile(file));
        QCOMPARE(r.outcome, ListFile::ReadResult::Outcome::Loaded);
        QCOMPARE(r.lists.playerCount, 1);
        QCOMPARE(r.lists.names[0].trimmed(), QStringLiteral("Bob"));
        QCOMPARE(r.lists.serverCount, 4);   // the answered ones, in the table's order
        // Near is first because the table is sorted by ping and the file takes over its order.
        QCOMPARE(r.lists.records[0][0].name.trimmed(), QStringLiteral("Near"));
        // The five-character field of the record, filled with a space; the table's own version
        // column shows "q2sim 1.0" for this simulator.
        QCOMPARE(r.lists.records[0][0].version, QStringLiteral("3.19 "));
        // Near was made a favourite above, and the mark goes into the file with it.
        QCOMPARE(r.lists.records[0][0].favorite, qint16(1));

        // The saved list is a source of its own.
        m_w->sourcesBar()->useList->setChecked(false);
        m_w->sourcesBar()->useFavorites->setChecked(false);
        m_w->sourcesBar()->useFile->setChecked(true);
        m_w->sourcesBar()->filePath->setText(file);
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // The four servers in the file; the silent one was not saved and so is not asked.
        QCOMPARE(m_w->model()->size(), 4);
    }

    void stopAndFailuresInWords()
    {
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.34\r\nSilent\r\n");
        m_w->sourcesBar()->useList->setChecked(false);
        click(QStringLiteral("refreshAll"));
        // Less than the 150 ms between two queries, so the silent server is still being asked when
        // the key comes.
        QTest::qWait(50);
        QTest::keyClick(m_w, Qt::Key_Escape);
        QVERIFY(!m_w->engine()->running());
        // Queried counts the servers that are done, and this one was not.
        QCOMPARE(m_w->statusLine()->text->text(), QStringLiteral("Stopped: 0 of 1 queried."));
        // A server not done when the refresh was stopped is not called down, as it might still
        // have answered.
        QCOMPARE(cell(0, ServerTableModel::Name), QStringLiteral("waiting"));

        m_w->sourcesBar()->useList->setChecked(true);
        // An address without a host, which is refused before anything is fetched. The favourites
        // are still on, so the refresh goes on with them.
        m_w->sourcesBar()->listUrl->setText(QStringLiteral("http://:8080/list.txt"));
        m_prompts->expect(QStringLiteral("Invalid URL supplied."));
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());

        m_w->sourcesBar()->useFavorites->setChecked(false);
        m_w->sourcesBar()->listUrl->setText(m_http.url(QStringLiteral("missing.txt")));
        click(QStringLiteral("refreshAll"));
        // The only source fails, so there may be no server for the engine to ask; the button's
        // return is the sign that the refresh is over.
        QVERIFY(Peers::waitFor([&] { return m_w->action(QStringLiteral("refreshAll"))->isEnabled(); }, 5000));
        QCOMPARE(m_w->statusLine()->text->text(),
                 QStringLiteral("HTTP error 404 File not found from ") + m_http.url(QStringLiteral("missing.txt")));
        // The line can hold names that servers give themselves, and as plain text they are shown
        // letter for letter.
        QCOMPARE(m_w->statusLine()->text->textFormat(), Qt::PlainText);
    }

    void openedFromTheMainWindowSharingItsFavourites()
    {
        frmZentrova main(programState());
        // Called as the program's start would, so that the main window has its lists before the
        // browser is opened from it.
        main.Form_Load();
        main.show();
        QAction* item = main.findChild<QAction*>(QStringLiteral("mnuBrowser"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("Server &Browser"));
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        QVERIFY(main.findChild<QMenu*>(QStringLiteral("mnuOptions"))->actions().contains(item));
        main.controls().Text1->setEditText(m_http.url(QStringLiteral("list.txt")));
        // Without settings the browser has no list address of its own, and so must take the one in
        // the main window's box.
        QFile::remove(browserSettings().fileName());
        item->trigger();
        auto* b = main.findChild<BrowserWindow*>();
        QVERIFY(b && b->isVisible());
        QVERIFY(!b->isModal());
        QCOMPARE(b->sourcesBar()->listUrl->text(), m_http.url(QStringLiteral("list.txt")));   // the main window's list
        // The helpers work on m_w, so the main window's browser takes its place for a few steps.
        // It is swapped back afterwards because it belongs to the main window, while cleanup
        // deletes the one that init opened.
        std::swap(m_w, b);
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        select(QStringLiteral("127.0.0.35:27910"));
        click(QStringLiteral("addFavorite"));
        std::swap(m_w, b);
        // The main window's favourites know it at once (its Fav Refresh and its window use them).
        QListWidget* favs = main.controls().lbFav;
        QStringList listed;
        for (int i = 0; i < favs->count(); ++i)
            listed << favs->item(i)->text();
        QVERIFY2(listed.contains(QStringLiteral("127.0.0.35:27910")), qPrintable(listed.join(QLatin1Char(' '))));
        item->trigger();   // again: the same window, brought forward
        // Looks among the main window's children, where a second browser would have been added.
        QCOMPARE(main.findChildren<BrowserWindow*>().size(), 1);
        BrowserWindow* browser = main.findChildren<BrowserWindow*>().value(0);
        browser->showMinimized();
        // Minimising is up to the platform and may take a moment; only then does bringing it back
        // prove anything.
        QTRY_VERIFY(browser->isMinimized());
        item->trigger();   // a minimised one comes back
        QTRY_VERIFY(!browser->isMinimized());
    }

    void masterServersAndTheirHeartbeats()
    {
        // Two masters that take heartbeats, a third address where no master answers. Three servers
        // beat to both masters, one to the first only: four rows, each once.
        Peers::Process masters;
        // One process plays both masters. With two servers to a datagram, a list of three or four
        // comes in two parts, so the browser must put them together. The lifetime ends the process
        // by itself should the test not get to it.
        QVERIFY(
            masters.start(Peers::toolPath(QStringLiteral("q2sim")),
                          {QStringLiteral("--master"), QStringLiteral("127.0.0.70:27900"), QStringLiteral("--master"),
                           QStringLiteral("127.0.0.71:27900"), QStringLiteral("--master-per-datagram"),
                           QStringLiteral("2"), QStringLiteral("--lifetime"), QStringLiteral("60")},
                          QStringLiteral("ready")));
        Peers::Process beating;
        QVERIFY(beating.start(Peers::toolPath(QStringLiteral("q2sim")),
                              {QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--first"),
                               QStringLiteral("127.0.6.1"), QStringLiteral("--port"), QStringLiteral("27930"),
                               QStringLiteral("--heartbeat"), QStringLiteral("127.0.0.70:27900"),
                               QStringLiteral("--heartbeat"), QStringLiteral("127.0.0.71:27900"),
                               QStringLiteral("--lifetime"), QStringLiteral("60")},
                              QStringLiteral("ready")));
        Peers::Process one;
        // Reports to the first master only, so it is missing if the browser settles for one
        // master's list or takes the second's.
        QVERIFY(one.start(Peers::toolPath(QStringLiteral("q2sim")),
                          {QStringLiteral("--server"), QStringLiteral("127.0.6.9:27915;name=Only First"),
                           QStringLiteral("--heartbeat"), QStringLiteral("127.0.0.70:27900"),
                           QStringLiteral("--lifetime"), QStringLiteral("60")},
                          QStringLiteral("ready")));
        QTest::qWait(200);   // the heartbeats reach the masters
        m_w->sourcesBar()->useList->setChecked(false);
        m_w->sourcesBar()->useFavorites->setChecked(false);
        // Commas and spaces both part the addresses, and the second gap has only a space.
        m_prompts->expectInput(QStringLiteral("Master servers (host:port, separated by commas):"),
                               QStringLiteral("127.0.0.70:27900, 127.0.0.71:27900 127.0.0.72:27900"));
        QTest::mouseClick(m_w->findChild<QPushButton*>(QStringLiteral("editMasters")), Qt::LeftButton);
        QCOMPARE(m_w->masters(),
                 (QStringList{QStringLiteral("127.0.0.70:27900"), QStringLiteral("127.0.0.71:27900"),
                              QStringLiteral("127.0.0.72:27900")}));
        // Entering masters also ticks them as a source, so no further click is needed.
        QVERIFY(m_w->sourcesBar()->useMasters->isChecked());
        QElapsedTimer clock;
        clock.start();
        click(QStringLiteral("refreshAll"));
        // The answering masters' servers are asked while the silent one is still awaited.
        QVERIFY(Peers::waitFor([&] { return m_w->engine()->answeredCount() == 4; }, 2500));
        // The time runs from before the click, so it includes asking the masters as well as the
        // servers.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(refreshed());
        // The first master names four and the second three of the same, seven in all, which leaves
        // four rows.
        QCOMPARE(m_w->model()->size(), 4);
        QVERIFY(shownRow(QStringLiteral("127.0.6.9:27915")) >= 0);
        QCOMPARE(cell(shownRow(QStringLiteral("127.0.6.9:27915")), ServerTableModel::Name),
                 QStringLiteral("Only First"));
        QVERIFY2(m_w->statusLine()->text->text().startsWith(
                     QStringLiteral("4 servers: 4 answered, 0 down. Master 127.0.0.72:27900 did not answer")),
                 qPrintable(m_w->statusLine()->text->text()));
        // Kept for the next window.
        m_w->close();
        delete m_w;
        openWindow();
        QCOMPARE(m_w->masters().size(), 3);
        QVERIFY(m_w->sourcesBar()->useMasters->isChecked());
    }

    void localNetworkSearch()
    {
        // Making network namespaces needs root, so without it the test is skipped and does not
        // fail.
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces");
        // A client and a host on one link (10.77.0.0/24, broadcast 10.77.0.255); two servers on
        // the host's addresses, one on a port outside the game's four. Nothing leaves the namespaces.
        Peers::Topology t;
        // The process number is part of the name, so that two runs at the same time do not get in
        // each other's way. The 0 is for no routers.
        QVERIFY(t.up(QStringLiteral("zbl%1").arg(::getpid()), 0));
        QCOMPARE(
            Peers::run(QStringLiteral("ip"),
                       {QStringLiteral("-n"), t.ns(QStringLiteral("s")), QStringLiteral("addr"), QStringLiteral("add"),
                        QStringLiteral("10.77.0.3/24"), QStringLiteral("dev"), QStringLiteral("west0")}),
            0);
        Peers::Process lan;
        QVERIFY(Peers::startQ2SimOnServer(lan, t,
                                          {QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--first"),
                                           QStringLiteral("10.77.0.2"), QStringLiteral("--port"),
                                           QStringLiteral("27911")}));
        Peers::Process far;
        // This one listens on 27920, so the search must not find it; the count of two below
        // depends on that.
        QVERIFY(Peers::startQ2SimOnServer(far, t,
                                          {QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--first"),
                                           QStringLiteral("10.77.0.2"), QStringLiteral("--port"),
                                           QStringLiteral("27920")}));
        // Moves the test into the client's namespace until the end of this block.
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        // The window from init was made outside the namespace, and a socket stays in the one it
        // was made in, so a new window is needed.
        delete m_w;
        openWindow();
        m_w->sourcesBar()->useList->setChecked(false);
        m_w->sourcesBar()->useFavorites->setChecked(false);
        m_w->sourcesBar()->useLan->setChecked(true);
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        // Two of the three: the same port on both addresses, without the server on 27920.
        QCOMPARE(m_w->model()->size(), 2);
        QVERIFY(shownRow(QStringLiteral("10.77.0.2:27911")) >= 0);
        QVERIFY(shownRow(QStringLiteral("10.77.0.3:27911")) >= 0);
        QCOMPARE(m_w->engine()->answeredCount(), 2);
        QVERIFY(cell(0, ServerTableModel::Name).startsWith(QStringLiteral("Sim ")));
    }

    void icmpSilentServerShowsADash()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces");
        // A network of its own, because the host's answering of echoes is switched off and that
        // must not touch the machine running the test.
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zbw%1").arg(::getpid()), 0));
        // The host drops echo requests while its game port goes on answering, so the two kinds of
        // ping come apart.
        QVERIFY(Peers::ignoreEchoes(t));
        Peers::Process sim;
        QVERIFY(Peers::startQ2SimOnServer(
            sim, t, {QStringLiteral("--server"), t.server + QStringLiteral(":27910;name=NoPing;delay=20")}));
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        delete m_w;
        openWindow();   // its sockets in the client's namespace
        writeFile(QStringLiteral("Zentrova.fav"), (t.server + QStringLiteral("\r\nNo ping\r\n")).toLatin1());
        m_w->sourcesBar()->useList->setChecked(false);
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        QCOMPARE(cell(0, ServerTableModel::Name), QStringLiteral("NoPing"));
        // The game's ping is measured by the query and its answer and does not need ICMP.
        QVERIFY(cell(0, ServerTableModel::Ping).toInt() >= 20);
        QCOMPARE(cell(0, ServerTableModel::Icmp), QStringLiteral("\u2013"));
        QCOMPARE(cell(0, ServerTableModel::Loss), QStringLiteral("75 %"));   // three echoes of four sent
    }
    void hopsCountedForListedAndSelectedServers()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        // Twelve hosts behind one to three routers (10 ms a link) and a real server behind three.
        Peers::Topology t;
        // The arguments are three routers, twelve hosts and 10 ms for each link.
        QVERIFY(t.up(QStringLiteral("zbh%1").arg(::getpid()), 3, 12, 10));
        Peers::Process sim;
        QVERIFY(Peers::startQ2SimOnServer(sim, t,
                                          {QStringLiteral("--server"), t.server + QStringLiteral(":27910;name=Deep")}));
        QByteArray favourites;
        for (const auto& h : t.hosts)
            favourites += (h.address + QStringLiteral("\r\nHost\r\n")).toLatin1();
        // The thirteenth favourite, the only address with a game server behind it; the twelve
        // hosts will be down for the game but can still be counted to.
        favourites += (t.server + QStringLiteral("\r\nDeep\r\n")).toLatin1();
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        delete m_w;
        openWindow();
        // Written after the window is open: the refresh reads the file as it then is.
        writeFile(QStringLiteral("Zentrova.fav"), favourites);
        m_w->sourcesBar()->useList->setChecked(false);
        click(QStringLiteral("refreshAll"));
        QVERIFY(refreshed());
        QCOMPARE(m_w->model()->size(), 13);

        click(QStringLiteral("countHops"));
        // Counting uses the same button to stop as a refresh does, and neither a refresh nor a
        // second count may start meanwhile.
        QVERIFY(m_w->action(QStringLiteral("stop"))->isEnabled());
        QVERIFY(!m_w->action(QStringLiteral("refreshAll"))->isEnabled());
        QVERIFY(!m_w->action(QStringLiteral("countHops"))->isEnabled());
        QVERIFY(Peers::waitFor([this] { return !m_w->hopEngine()->running(); }, 15000));
        // Servers that are down are counted too, which makes thirteen and not one.
        QCOMPARE(m_w->statusLine()->text->text(), QStringLiteral("Hops counted for 13 of 13 servers."));
        for (const auto& h : t.hosts)
            QCOMPARE(cell(shownRow(h.address + QStringLiteral(":27910")), ServerTableModel::Hops),
                     QString::number(h.hops));
        const int deep = shownRow(t.server + QStringLiteral(":27910"));
        // Three routers and the server itself make four.
        QCOMPARE(cell(deep, ServerTableModel::Hops), QStringLiteral("4"));
        // The route in the cell's tip: the three routers, then the server.
        const QStringList route =
            shownAsTip(m_w->table()->model()->index(deep, ServerTableModel::Hops).data(Qt::ToolTipRole).toString())
                .split(QLatin1Char('\n'));
        // One line for each hop, the last one being the server.
        QCOMPARE(route.size(), 4);
        // The hop's number is filled to two characters, so the first line starts with a space, the
        // 1, two spaces and the router's address.
        for (int k = 0; k < 3; ++k)
            QVERIFY2(route[k].startsWith(QStringLiteral("%1  %2  ").arg(k + 1, 2).arg(t.routers[k])),
                     qPrintable(route[k]));
        QVERIFY2(route[3].startsWith(QStringLiteral(" 4  %1  ").arg(t.server)), qPrintable(route[3]));

        // The count goes into the list saved for the Ping Matcher (its "Hops first" mode).
        const QString file = m_work->filePath(QStringLiteral("hops.Qrx"));
        m_prompts->expectFile(file);
        m_prompts->expectInput(QStringLiteral("Your name:"), QStringLiteral("Bob"));
        click(QStringLiteral("saveForMatcher"));
        const ListFile::ReadResult saved = ListFile::decode(readFile(file));
        // Only the server that answered is saved, though hops are known for all thirteen.
        QCOMPARE(saved.lists.serverCount, 1);
        QCOMPARE(saved.lists.records[0][0].hops, 4);

        // Sorted by hops, nearest first; the hosts without a game server (down) after the server.
        clickHeader(ServerTableModel::Hops);
        const QStringList hops = column(ServerTableModel::Hops);
        // The one live server comes first although others are nearer, since down rows go after the
        // live ones under any sort.
        QCOMPARE(hops.first(), QStringLiteral("4"));
        // The nearest hosts are behind one router, which is two hops, and they lead the rows that
        // are down.
        QCOMPARE(hops[1], QStringLiteral("2"));
        // Starts at the second row, as the first belongs to the live server. The texts are
        // compared as numbers.
        QVERIFY(std::is_sorted(hops.begin() + 1, hops.end(),
                               [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); }));

        // The selected server again, stopped at once: its earlier count stays.
        select(t.server + QStringLiteral(":27910"));
        // The shortcut counts for the selected rows alone, which the total of 1 confirms.
        QTest::keyClick(m_w->table(), Qt::Key_H, Qt::ControlModifier);
        QVERIFY(m_w->hopEngine()->running());
        QCOMPARE(m_w->hopEngine()->total(), 1);
        // While it is being counted the cell shows an ellipsis in place of the earlier 4.
        QCOMPARE(cell(shownRow(t.server + QStringLiteral(":27910")), ServerTableModel::Hops), QStringLiteral("\u2026"));
        QTest::keyClick(m_w->table(), Qt::Key_Escape);
        QCOMPARE(m_w->statusLine()->text->text(), QStringLiteral("Stopped: hops counted for 0 of 1 servers."));
        // Stopping puts the earlier number back, so a count broken off loses nothing.
        QCOMPARE(cell(shownRow(t.server + QStringLiteral(":27910")), ServerTableModel::Hops), QStringLiteral("4"));
        QVERIFY(m_w->action(QStringLiteral("refreshAll"))->isEnabled());
    }
};

QTEST_MAIN(TestBrowser)
#include "test_browser.moc"
