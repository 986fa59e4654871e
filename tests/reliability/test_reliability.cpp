// Hostile input and failing disks: nothing crashes, nothing hangs, no file is lost.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "widgets/ListBox.h"
#include "state/Wait.h"
#include "favorites/FavoritesFile.h"
#include "favorites/FavoritesStore.h"
#include "favorites/ListFile.h"
#include "favorites/ListFileCommands.h"
#include "favorites/frmFavorites.h"
#include "launch/frmSettings.h"
#include "matcher/MatchGrid.h"
#include "matcher/frmMatch.h"
#include "net/DsSocket.h"
#include "net/ZentrovaMod.h"
#include "serverlist/ListDownload.h"
#include "support/Files.h"
#include "support/Memory.h"
#include "support/Peers.h"
#include "support/ScriptedEcho.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <sys/mount.h>

namespace {
QByteArray listFileBytes(int players, int servers, const QByteArray& name = "P")
{
    ListFile::Lists l;
    l.playerCount = players;
    l.serverCount = servers;
    for (int p = 0; p < players; ++p) {
        // Latin-1 maps each byte to the character of the same code, so names may hold arbitrary
        // bytes.
        l.names.push_back(QString::fromLatin1(name));
        std::vector<ServerRecord> rs(static_cast<size_t>(servers));
        for (int s = 0; s < servers; ++s) {
            rs[s].address = ZentrovaMod::AddrToLong(QStringLiteral("127.0.0.%1").arg(s + 2));
            rs[s].port = 27910;
            rs[s].ping = s;
            rs[s].name = QStringLiteral("S%1").arg(s);
        }
        l.records.push_back(rs);
    }
    return ListFile::encode(l);
}
}

// The tests use m_work as the current directory and reach their files by relative names. The
// window that init opens has already loaded its data, so a test with its own favourites file
// writes the file, then deletes m_w and loads a new window; cleanup closes whichever window m_w
// points to.
class TestReliability : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;
    QTemporaryDir m_work;

private slots:
    void init()
    {
        // Set before the window opens, because the window looks for its files in the current
        // directory.
        QVERIFY(QDir::setCurrent(m_work.path()));
        m_w = TestWindow::open(m_prompts);
    }
    void cleanup()
    {
        TestWindow::close(m_w, m_prompts);
        // A failed check returns from the test at once, so a test that moved to another directory
        // may not have come back by itself.
        QDir::setCurrent(m_work.path());
    }

    void failingDisks_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("fault");
        // Four operations times two faults give eight rows, each with a fresh mount.
        for (const char* op : {"save list", "favourites close", "add to favourites", "settings ok"})
            for (const char* fault : {"full", "read-only"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(op, fault))) << op << fault;
    }
    void failingDisks()
    {
        if (!Peers::isRoot())
            QSKIP("needs root to mount a small file system");
        QFETCH(QString, operation);
        QFETCH(QString, fault);
        QTemporaryDir outside;   // the game executable lives elsewhere
        const QString game = outside.filePath(QStringLiteral("quake2"));
        writeFile(game, "#!/bin/sh\n");
        QTemporaryDir mountPoint;
        QVERIFY(::mount("tmpfs", qPrintable(mountPoint.path()), "tmpfs", 0, "size=64k") == 0);
        // Declared after mountPoint and so destroyed before it: the file system is gone when
        // QTemporaryDir removes the directory. MNT_DETACH lets the unmount succeed even if a
        // failed check left the process inside the mount.
        struct Unmount {
            QString p;
            ~Unmount() { ::umount2(qPrintable(p), MNT_DETACH); }
        } unmount{mountPoint.path()};
        QVERIFY(QDir::setCurrent(mountPoint.path()));
        const QByteArray favs = "127.0.0.5:27913\r\nOld one\r\n";
        const QByteArray cfg = "/old/quake2\r\n";
        const QByteArray list = "old list";
        // Written while the disk still works, so that every operation has earlier contents it
        // could destroy.
        writeFile(QStringLiteral("Zentrova.fav"), favs);
        writeFile(QStringLiteral("Zentrova.cfg"), cfg);
        writeFile(QStringLiteral("old.Qrx"), list);
        // The window from init read its files in m_work; a new one has to load those on the mount.
        delete m_w;
        m_w = new frmZentrova(programState());
        m_w->Form_Load();
        MainControls& c = m_w->controls();
        // The filler asks for the full 64 kB although three files already occupy part of it, so it
        // cannot fit and uses up what is left. The read-only remount likewise has to wait until
        // the files above exist.
        if (fault == QLatin1String("full"))
            writeFile(QStringLiteral("filler"), QByteArray(64 * 1024, 'x'));
        else
            QVERIFY(::mount(nullptr, qPrintable(mountPoint.path()), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);

        // A selected server for "add to favourites" to take. The item data 1 is the record's
        // number counted from one, not its index.
        ServerRecord r;
        r.address = ZentrovaMod::AddrToLong(QStringLiteral("127.0.0.9"));
        r.port = 27910;
        r.name = QStringLiteral("New").leftJustified(50);
        programState().appendServer(r);
        ListBox::setItemData(c.List1, ListBox::addSorted(c.List1, QStringLiteral("007 - 127.0.0.9:27910")), 1);
        c.List1->setCurrentRow(0);

        // Scripted in the order in which saving asks: file, replacement, name. The failure message
        // expected below comes after all three.
        if (operation == QLatin1String("save list")) {
            m_prompts->expectFile(mountPoint.filePath(QStringLiteral("old.Qrx")));
            m_prompts->expect(QStringLiteral("File Exists, Replace?"), Prompts::Answer::Yes);
            m_prompts->expectInput(QStringLiteral("Your name:"), QStringLiteral("Bob"));
        }
        // The one message, with the system's reason after its start.
        m_prompts->expectStart(QStringLiteral("Could not save"));
        if (operation == QLatin1String("save list")) {
            m_w->mnufilesave_Click();
        } else if (operation == QLatin1String("favourites close")) {
            m_w->mnuFavorites_Click();
            m_w->favoritesWindow()->cmClose->click();
        } else if (operation == QLatin1String("add to favourites")) {
            m_w->cmAddFav_Click();
        } else {
            frmSettings s(programState(), nullptr);
            s.Text1->setText(game);
            s.Command1->click();
        }
        // Each prompt that is shown leaves the script, so an empty script means that the failure
        // was reported.
        QVERIFY2(m_prompts->script.isEmpty(), "the message was not shown");
        // All three files are compared whatever the operation was, so a failed save may not harm
        // the other two either.
        QCOMPARE(readFile(QStringLiteral("Zentrova.fav")), favs);
        QCOMPARE(readFile(QStringLiteral("Zentrova.cfg")), cfg);
        QCOMPARE(readFile(QStringLiteral("old.Qrx")), list);
        QCOMPARE(c.lbFav->count(), 1);   // the store still mirrors the file
        // Cancel instead of a second Close: the disk still refuses writes, and no further message
        // is scripted.
        if (operation == QLatin1String("favourites close"))
            m_w->favoritesWindow()->Cancel->click();
        // Leaves the mount before Unmount runs at the end of the scope.
        QDir::setCurrent(m_work.path());
    }

    void favouritesFilesOfAnyShape_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QByteArray big;
        int pairs = 0;
        // A pair takes at least 33 bytes, so 1 MB is reached before 32,000 pairs, well below the
        // 65,536 at which the addresses would repeat. Pair 300, for example, is 10.0.1.44.
        while (big.size() < 1024 * 1024) {
            big += "10.0." + QByteArray::number(pairs / 256 % 256) + "." + QByteArray::number(pairs % 256)
                + ":27910\r\n" + QByteArray("Server number ") + QByteArray::number(pairs) + "\r\n";
            ++pairs;
        }
        QByteArray binary;
        // Keeps 254 of the 256 byte values, zero included; CR and LF are left out because together
        // they end a line.
        for (int b = 0; b < 256; ++b)
            if (b != '\r' && b != '\n')
                binary += static_cast<char>(b);
        QTest::newRow("1 MB") << big << pairs;
        // Three lines make two favourites: the second, b, has no description.
        QTest::newRow("odd number of lines") << QByteArray("a\r\nA\r\nb\r\n") << 2;
        QTest::newRow("binary bytes") << QByteArray(binary + "\r\n" + binary + "\r\n") << 1;
        // A carriage return without a line feed does not end a line, so the first address contains
        // one and the file holds a single pair.
        QTest::newRow("lone carriage returns") << QByteArray("a\rb\r\nA\r\n") << 1;
    }
    void favouritesFilesOfAnyShape()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        writeFile(QStringLiteral("Zentrova.fav"), bytes);
        delete m_w;
        m_w = new frmZentrova(programState());
        m_w->Form_Load();
        QCOMPARE(m_w->controls().lbFav->count(), count);
        // "Close" writes back what it read: byte for byte, a missing description as an empty line.
        m_w->mnuFavorites_Click();
        m_w->favoritesWindow()->cmClose->click();
        const QByteArray back = readFile(QStringLiteral("Zentrova.fav"));
        // Only complete pairs with CR LF ends can come back byte for byte. Three lines come back
        // as four, with an empty description added, so there the parsed favourites are compared
        // instead.
        if (bytes.endsWith("\r\n") && bytes.count('\n') % 2 == 0)
            QCOMPARE(back, bytes);
        else
            QCOMPARE(FavoritesFile::parse(back), FavoritesFile::parse(bytes));
    }

    void listFilesOfEverySize()
    {
        // Every cut of a 2 x 3 file, and every count from -1 to 4 in a file of that size.
        const QByteArray whole = listFileBytes(2, 3);
        // The ten extra bytes also test a file with data after its last record.
        for (int size = 0; size <= whole.size() + 10; ++size) {
            const ListFile::ReadResult r = ListFile::decode((whole + QByteArray(10, '\x7f')).left(size));
            // The header takes 12 bytes of text and two 4-byte counts, 20 in all. From there on a
            // cut file may still load, and endedAt has at most one entry for each of the two
            // lists.
            if (size < 20)
                QVERIFY(r.outcome != ListFile::ReadResult::Outcome::Loaded);
            else
                QVERIFY(r.endedAt.size() <= 2);
        }
        for (int players = -1; players <= 4; ++players) {
            for (int servers = -1; servers <= 4; ++servers) {
                QByteArray b = whole;
                // The player count is at offset 12 and the server count at 16, both little-endian.
                // Calling data() detaches b from whole, so the original stays intact for the next
                // pair.
                qToLittleEndian<qint32>(players, b.data() + 12);
                qToLittleEndian<qint32>(servers, b.data() + 16);
                const ListFile::ReadResult r = ListFile::decode(b);
                const bool valid = players > 0 && servers > 0;
                // Both counts must be positive, even where the data is too short for them: 4 x 4
                // still loads from a file written for 2 x 3.
                QCOMPARE(r.outcome == ListFile::ReadResult::Outcome::Loaded, valid);
                if (valid)
                    QCOMPARE(static_cast<int>(r.lists.records.size()), players);
            }
        }
        // The fixed seed gives the same 2000 buffers on every run, so a failure can be repeated.
        QRandomGenerator rng(20261218);
        for (int k = 0; k < 2000; ++k) {
            QByteArray noise(static_cast<int>(rng.bounded(600)), '\0');
            for (char& ch : noise)
                ch = static_cast<char>(rng.bounded(256));
            // Random bytes would hardly ever form the header, so every second buffer gets it and
            // reaches the code behind that check. A buffer of 5 bytes grows to 12 here.
            if (k % 2)
                noise.replace(0, std::min<qsizetype>(12, noise.size()), "Zentrova 1.0");
            // Loaded only with the header, and then exactly the lists and records it says.
            const ListFile::ReadResult r = ListFile::decode(noise);
            if (r.outcome == ListFile::ReadResult::Outcome::Loaded) {
                QVERIFY(noise.startsWith("Zentrova 1.0"));
                QCOMPARE(static_cast<qsizetype>(r.lists.records.size()), static_cast<qsizetype>(r.lists.playerCount));
                for (const auto& list : r.lists.records)
                    QCOMPARE(static_cast<int>(list.size()), r.lists.serverCount);
            }
        }
    }

    void binaryPlayerNameOpensTheMatcher()
    {
        // The bytes 0, 17, 34 and so on up to 238: a zero at the very start, where a C string
        // would end, and seven values above 127.
        QByteArray name;
        for (int b = 0; b < 15; ++b)
            name += static_cast<char>(b * 17);
        writeFile(QStringLiteral("bin.Qrx"), listFileBytes(1, 2, name));
        m_prompts->expectFile(QStringLiteral("bin.Qrx"));
        QVERIFY(ListFileCommands::load(programState(), nullptr));
        frmMatch w(programState(), nullptr);
        QCOMPARE(w.MSFlexGrid1->text(0, 1).toLatin1(), name);
    }

    void craftedHeadersStayWithinAGroupsSize_data()
    {
        QTest::addColumn<int>("players");
        QTest::addColumn<int>("servers");
        QTest::addColumn<bool>("opens");
        // The largest size accepted. A loaded list has as many records as the header says, so
        // without limits on both counts a file of 20 bytes could demand any amount of memory.
        QTest::newRow("64 lists of 10,000") << 64 << 10000 << true;
        QTest::newRow("65 lists") << 65 << 1 << false;
        QTest::newRow("a million servers in 20 bytes") << 1 << 1000000 << false;
        QTest::newRow("10,001 servers") << 1 << 10001 << false;
    }
    void craftedHeadersStayWithinAGroupsSize()
    {
        QFETCH(int, players);
        QFETCH(int, servers);
        QFETCH(bool, opens);
        QByteArray header = "Zentrova 1.0" + QByteArray(8, '\0');   // the header alone: every list ends at once
        qToLittleEndian<qint32>(players, header.data() + 12);
        qToLittleEndian<qint32>(servers, header.data() + 16);
        const ListFile::ReadResult r = ListFile::decode(header);
        QCOMPARE(r.outcome == ListFile::ReadResult::Outcome::Loaded, opens);
        if (!opens)
            QCOMPARE(r.outcome, ListFile::ReadResult::Outcome::Damaged);
    }

    void widestMatcherStaysOnTheScreen()
    {
        writeFile(QStringLiteral("wide.Qrx"), listFileBytes(64, 40));
        m_prompts->expectFile(QStringLiteral("wide.Qrx"));
        QVERIFY(ListFileCommands::load(programState(), nullptr));
        frmMatch w(programState(), nullptr);
        w.show();
        // The frame's size and position are reliable only once the window is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect area = w.screen()->availableGeometry();
        QVERIFY2(area.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                .arg(w.frameGeometry().x())
                                .arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width())
                                .arg(w.frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
        QVERIFY(w.MSFlexGrid1->geometry().right() < w.width());
        QCOMPARE(w.MSFlexGrid1->columnCount(), 64 + 3);   // every player still there, the grid scrolls
    }

    void outsideTextIsNeverMarkup()
    {
        Peers::Q2SimServers sim;
        QVERIFY(sim.start({QStringLiteral("127.0.0.7:27960;name=<b>x</b><img src=y>;map=<i>m</i>")}));
        ScriptedEcho echo;
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.7:27960\r\n<b>desc</b>\r\n");
        delete m_w;
        m_w = new frmZentrova(programState());
        m_w->Form_Load();
        m_w->Command8_Click();
        QVERIFY2(m_w->controls().List1->item(0)->text().contains(QStringLiteral("<b>x</b><img src=y>")),
                 qPrintable(m_w->controls().List1->item(0)->text()));
        // Message boxes show their text as plain characters.
        setPrompts(nullptr);
        QString shownText;
        // Starts as the wrong format, so the check below also fails if no message box was found.
        Qt::TextFormat format = Qt::RichText;
        // Set up before the call to ok, which blocks until the box is closed; the timer fires
        // inside the box's event loop.
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shownText = box->text();
                format = box->textFormat();
                box->accept();
            }
        });
        prompts().ok(nullptr, QStringLiteral("Launch to Server?\n<b>x</b><img src=y>"));
        // Put back before the comparisons, since a failed one returns at once and would leave the
        // scripted prompts unset.
        setPrompts(m_prompts);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shownText, QStringLiteral("Launch to Server?\n<b>x</b><img src=y>"));
    }

    void hundredThousandLines()
    {
        QTemporaryDir web;
        QByteArray body;
        // The addresses repeat after 250 x 250 = 62,500 lines, so the count of 100,000 below also
        // shows that duplicates are kept.
        for (int k = 0; k < 100000; ++k)
            body += "127.0." + QByteArray::number(k / 250 % 250) + "." + QByteArray::number(k % 250 + 1) + ":27910\n";
        writeFile(web.filePath(QStringLiteral("big.txt")), body);
        Peers::HttpServer http;
        QVERIFY(http.start(web.path()));
        programState().ListUrl = http.url(QStringLiteral("big.txt"));
        QElapsedTimer t;
        t.start();
        // False is the result when the download starts. The transfer then runs in the event loop
        // until DownloadActive drops.
        QVERIFY(!m_w->listDownload().connectToList());
        QVERIFY(Peers::waitFor([] { return !programState().DownloadActive; }, 60000));
        QCOMPARE(m_w->controls().lbHost->count(), 100000);
        QCOMPARE(programState().BytesReceived, static_cast<qint32>(body.size() - 100000));
        qInfo("100,000 lines downloaded and stored in %lld ms", static_cast<long long>(t.elapsed()));
    }

    void endlessListIsCut()
    {
        // Lines without end, as fast as the reader takes them: stored up to the limit, then cut.
        Peers::ListServer server;
        programState().ListUrl = server.url();
        QVERIFY(!m_w->listDownload().connectToList());
        QVERIFY(Peers::waitFor([] { return !programState().DownloadActive; }, 60000));
        QCOMPARE(m_w->controls().lbHost->count(), ListDownload::MaxListLines);
        QCOMPARE(m_w->controls().Statusbar->text(), QStringLiteral("List cut at 100,000 lines"));
        QCOMPARE(m_w->controls().lbReturn->item(m_w->controls().lbReturn->count() - 1)->text(),
                 QStringLiteral("List cut at 100,000 lines"));
        // Nothing more is read once the list is cut.
        QTest::qWait(200);
        // The wait gives late data time to arrive; the count must not move past the limit.
        QCOMPARE(m_w->controls().lbHost->count(), ListDownload::MaxListLines);
    }

    void endlessLineKeepsMemoryBounded()
    {
        // 64 MB without a line feed, sent as the reader takes it.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        qint64 sent = 0;
        constexpr qint64 total = 64LL * 1024 * 1024;
        const QByteArray chunk(256 * 1024, 'x');
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            // Queues a chunk only when the previous one has left the socket's buffer. The server
            // shares the process whose memory is measured, so queuing all 64 MB at once would
            // spoil the result.
            auto more = [s, &sent, chunk] {
                if (s->bytesToWrite() > 0)
                    return;
                if (sent >= total) {
                    // The reply gives no length, so closing the connection is what marks its end.
                    s->disconnectFromHost();
                    return;
                }
                s->write(chunk);
                sent += chunk.size();
            };
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, more] {
                if (s->readAll().contains("\r\n\r\n")) {
                    s->write("HTTP/1.0 200 OK\r\n\r\n");
                    more();
                }
            });
            // Keeps the transfer going: each time queued bytes go out, more decides whether to
            // wait, send or close.
            QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
        });
        const qint64 before = rssKb();
        qint64 peak = before;
        QTimer sample;
        // Sampled every 20 ms while the event loop runs. The peak may rise by less than 24 MB
        // while 64 MB pass through, so the line cannot be held whole.
        QObject::connect(&sample, &QTimer::timeout, [&] { peak = std::max(peak, rssKb()); });
        sample.start(20);
        programState().ListUrl = QStringLiteral("http://127.0.0.1:%1/l.txt").arg(server.serverPort());
        QVERIFY(!m_w->listDownload().connectToList());
        QVERIFY(Peers::waitFor([] { return !programState().DownloadActive; }, 60000));
        // The reader takes the line to its end instead of hanging up at the limit, then stores
        // only the first MaxLineLength characters as one entry.
        QCOMPARE(sent, total);
        QCOMPARE(m_w->controls().lbHost->count(), 1);
        QCOMPARE(m_w->controls().lbHost->item(0)->text().size(), HttpListReader::MaxLineLength);
        QVERIFY(m_w->controls().Statusbar->text().contains(QStringLiteral("were cut")));
#ifndef ZENTROVA_ASAN
        // AddressSanitizer keeps freed memory in quarantine, so the bound holds in the plain build only.
        QVERIFY2(peak - before < 24 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(peak - before)));
#endif
    }
};

QTEST_MAIN(TestReliability)
#include "test_reliability.moc"
