// A whole browser refresh with no window and no widgets: a list over HTTP, the favourites and a
// master, each naming servers the others name too, probed once each.
#include "browser/RefreshSession.h"
#include "browser/ServerSortModel.h"
#include "browser/ServerTableModel.h"
#include "serverlist/ServerAddress.h"
#include "support/Files.h"
#include "support/Peers.h"
#include "support/ShownText.h"
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QtTest>

class TestSession : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Peers::Q2SimServers m_sims;
    Peers::HttpServer m_web;
    Peers::Process m_master;
    // Taken from the master's ready line; 0 means that no usable port was read.
    int m_masterPort = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(m_sims.start({QStringLiteral("127.0.0.61:27910;name=Alpha;players=2"),
                              QStringLiteral("127.0.0.62:27910;name=Bravo"),
                              QStringLiteral("127.0.0.63:27910;name=Charlie;map=q2dm3")}));
        writeFile(m_dir.filePath(QStringLiteral("list.txt")), "127.0.0.61:27910\n127.0.0.62:27910\n");
        QVERIFY(m_web.start(m_dir.path()));
        writeFile(m_dir.filePath(QStringLiteral("Zentrova.fav")), "127.0.0.61\r\nAlpha\r\n");
        // The master names .62, which the list has too, and .63, which no other source has. With
        // two list entries, one favourite and two from the master, five mentions stand for three
        // servers.
        QVERIFY(m_master.start(QStringLiteral("python3"),
                               {QStringLiteral(ZENTROVA_SOURCE_DIR "/tests/support/hostile_master.py"),
                                QStringLiteral("--entries"), QStringLiteral("127.0.0.62:27910,127.0.0.63:27910"),
                                QStringLiteral("--lifetime"), QStringLiteral("60")},
                               QStringLiteral("ready")));
        // Sections count from 0, so section 1 is the second word: a line "ready 40123" gives
        // 40123. A missing or non-numeric word gives 0, which the next check refuses.
        m_masterPort = m_master.readyLine().section(QLatin1Char(' '), 1, 1).toInt();
        QVERIFY(m_masterPort > 0);
    }

    void listFavouritesAndMasterInOneRefresh()
    {
        RefreshSession session;
        session.setFavoritesPath(m_dir.filePath(QStringLiteral("Zentrova.fav")));
        session.setMasters({QStringLiteral("127.0.0.1:%1").arg(m_masterPort)});
        // The spies are attached before refresh(), so signals sent during that call are recorded
        // as well.
        QSignalSpy refreshed(&session, &RefreshSession::refreshed);
        QSignalSpy busy(&session, &RefreshSession::busyChanged);
        QSignalSpy said(&session, &RefreshSession::said);
        BrowserSources src;
        src.listUrl = m_web.url(QStringLiteral("/list.txt"));
        src.useMasters = true;
        session.refresh(src);
        QVERIFY(session.busy());
        QVERIFY(refreshed.wait(10000));
        // Leaves time for a surplus refreshed signal to arrive, which the count below would then
        // show.
        QTest::qWait(100);
        QCOMPARE(refreshed.size(), 1);   // once, when every source is done
        QVERIFY(!session.busy());
        QCOMPARE(busy.last().at(0).toBool(), false);
        QCOMPARE(firstSentence(said.last().at(0).toString()), QStringLiteral("3 servers: 3 answered, 0 down"));

        // One row each, however many sources named it and however they wrote it.
        const ServerTableModel* rows = session.rows();
        QCOMPARE(rows->size(), 3);
        QStringList names;
        for (int r = 0; r < rows->size(); ++r) {
            QCOMPARE(rows->row(r).state, ProbeResult::State::Answered);
            names << rows->row(r).summary().name;
        }
        // Sorted so that the comparison does not depend on the order of the rows.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie")}));
        QCOMPARE(session.engine()->total(), 3);   // each asked once

        // Some rows again: their new results, the rest untouched.
        int charlie = -1;
        // The row is looked up by name because its position is not fixed. The name check above has
        // shown that Charlie is there, so charlie does not stay -1.
        for (int r = 0; r < rows->size(); ++r)
            if (rows->row(r).summary().name == QLatin1String("Charlie"))
                charlie = r;
        QSignalSpy updated(&session, &RefreshSession::rowsUpdated);
        const qint64 before = rows->row(charlie).resultMs;
        // resultMs must grow strictly below; without the pause a quick answer could fall within
        // the same millisecond.
        QTest::qWait(5);
        session.refreshRows({charlie});
        QVERIFY(Peers::waitFor([&] { return !session.busy(); }, 5000));
        QVERIFY(!updated.isEmpty());
        QCOMPARE(updated.last().at(0).value<QVector<int>>(), QVector<int>{charlie});
        QVERIFY(rows->row(charlie).resultMs > before);
        QCOMPARE(rows->size(), 3);

        // The details pane's fresh answer: on the same engine, no refresh to the player, the row's
        // pings kept.
        int answeredRow = -2;
        ProbeResult fresh;
        connect(&session, &RefreshSession::detailsAnswered, this, [&](int row, const ProbeResult& r) {
            answeredRow = row;
            fresh = r;
        });
        // A copy and not a reference, so that the last two checks compare against the values from
        // before the request.
        const ProbeResult row = rows->row(charlie);
        session.askDetails(charlie);
        QVERIFY(!session.busy());
        QVERIFY(Peers::waitFor([&] { return answeredRow != -2; }, 5000));
        QCOMPARE(answeredRow, charlie);
        QCOMPARE(fresh.state, ProbeResult::State::Answered);
        QCOMPARE(fresh.summary().map, QStringLiteral("q2dm3"));
        // The details request is not counted as another server: the total stays at that of the
        // full refresh.
        QCOMPARE(session.engine()->total(), 3);
        QCOMPARE(rows->row(charlie).gamePingMs, row.gamePingMs);
        QCOMPARE(rows->row(charlie).sent, row.sent);
    }

    void eachServerIsReadOnceWhereItArrives()
    {
        // A list's lines are read once each, where they are handed on; a master's answer comes as
        // endpoints and is read as text nowhere: two list lines and the master's own address are
        // three reads, the master's two servers none.
        RefreshSession session;
        session.setMasters({QStringLiteral("127.0.0.1:%1").arg(m_masterPort)});
        QSignalSpy refreshed(&session, &RefreshSession::refreshed);
        BrowserSources src;
        src.listUrl = m_web.url(QStringLiteral("/list.txt"));
        src.useFavorites = false;
        src.useMasters = true;
        const quint64 before = ServerAddress::textsRead();
        session.refresh(src);
        QVERIFY(refreshed.wait(10000));
        QCOMPARE(session.rows()->size(), 3);
        QCOMPARE(ServerAddress::textsRead() - before, quint64(3));
    }

    void whileARefreshRunsTheAnsweredSortByPingAndTheWaitingAfter()
    {
        // Two answer at once, one late, one not at all: while the refresh still waits, the table
        // sorted by Ping shows the answered fastest first and every server still asked after them.
        Peers::Q2SimServers sims;
        QVERIFY(sims.start({QStringLiteral("127.0.0.66:27910;name=Slow;delay=40"),
                            QStringLiteral("127.0.0.67:27910;name=Fast"), QStringLiteral("127.0.0.68:27910;silent"),
                            QStringLiteral("127.0.0.69:27910;name=Late;delay=1500")}));
        RefreshSession session;
        ProbeSettings settings;
        settings.attemptSpacingMs = 2000;
        settings.echoRequests = 0;
        session.setSettings(settings);
        session.setFavoritesPath(m_dir.filePath(QStringLiteral("none.fav")));
        writeFile(m_dir.filePath(QStringLiteral("four.txt")),
                  "127.0.0.68:27910\n127.0.0.69:27910\n127.0.0.66:27910\n127.0.0.67:27910\n");
        BrowserSources src;
        src.listUrl = m_web.url(QStringLiteral("/four.txt"));
        src.useFavorites = false;
        session.refresh(src);
        const ServerTableModel* rows = session.rows();
        // The rows take the answers a frame at a time: waited for in the rows themselves.
        const auto answeredRows = [rows] {
            int n = 0;
            for (int r = 0; r < rows->size(); ++r)
                n += rows->row(r).state == ProbeResult::State::Answered;
            return n;
        };
        QVERIFY(Peers::waitFor([&] { return rows->size() == 4 && answeredRows() == 2; }, 5000));
        QVERIFY(session.busy());
        // The browser's own sort, and a plain one on SortRole as any other view would read it.
        ServerSortModel browser;
        QSortFilterProxyModel plain;
        plain.setSortRole(ServerTableModel::SortRole);
        for (QAbstractProxyModel* sort :
             {static_cast<QAbstractProxyModel*>(&browser), static_cast<QAbstractProxyModel*>(&plain)}) {
            sort->setSourceModel(const_cast<ServerTableModel*>(rows));
            sort->sort(ServerTableModel::Ping, Qt::AscendingOrder);
            QStringList order;
            for (int i = 0; i < sort->rowCount(); ++i)
                order << rows->row(sort->mapToSource(sort->index(i, 0)).row()).addressText;
            QCOMPARE(order.mid(0, 2),
                     (QStringList{QStringLiteral("127.0.0.67:27910"), QStringLiteral("127.0.0.66:27910")}));
            QCOMPARE(QSet<QString>(order.begin() + 2, order.end()),
                     (QSet<QString>{QStringLiteral("127.0.0.68:27910"), QStringLiteral("127.0.0.69:27910")}));
        }
        session.stop();
    }

    void aFavouriteIsMarkedWhicheverSourceNamesIt()
    {
        // The favourite written without its port; only the Recent source is asked, naming it
        // with its port: still ★, not the recent mark.
        writeFile(m_dir.filePath(QStringLiteral("portless.fav")), "127.0.0.62\r\nBravo\r\n");
        RefreshSession session;
        session.setFavoritesPath(m_dir.filePath(QStringLiteral("portless.fav")));
        session.reloadFavorites();
        session.setRecent({QStringLiteral("127.0.0.62:27910")});
        BrowserSources src;
        src.useList = false;
        src.useFavorites = false;
        src.useRecent = true;
        QSignalSpy refreshed(&session, &RefreshSession::refreshed);
        session.refresh(src);
        QVERIFY(refreshed.wait(10000));
        const ServerTableModel* rows = session.rows();
        QCOMPARE(rows->size(), 1);
        QVERIFY(rows->isFavorite(0));
        QCOMPARE(rows->data(rows->index(0, ServerTableModel::Favorite), Qt::DisplayRole).toString(),
                 QStringLiteral("\u2605"));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
