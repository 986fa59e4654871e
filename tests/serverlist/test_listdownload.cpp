// The list download against a real HTTP server on loopback, and the server address texts.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "state/Wait.h"
#include "net/DsSocket.h"
#include "serverlist/ListDownload.h"
#include "serverlist/ServerLookup.h"
#include "support/Peers.h"
#include "support/TestWindow.h"
#include <QLabel>
#include <QListWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// Each test gets its own window from init() and runs one list through download(). The outcome is
// then read from the widgets: the stored lines from lbHost, and the progress or the error from
// Statusbar.
class TestListDownload : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Becomes the current directory for the whole suite, so relative paths used by the program end
    // up in a temporary directory.
    QTemporaryDir m_work;
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;
    ListDownload* m_download = nullptr;
    // Distinct progress texts in order of appearance, each as "Label14|Statusbar".
    QStringList m_snapshots;

    // The file is opened without text mode, so the CR and LF bytes reach the server exactly as
    // given. It is closed when f goes out of scope, before a test asks for it.
    void writeList(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Runs one download of `url` and waits for its end, at most `ms`.
    bool download(const QString& url, int ms = 10000)
    {
        // The program state is shared by all tests, so the address and the byte count are set anew
        // before each download.
        programState().ListUrl = url;
        programState().BytesReceived = 0;
        m_w->controls().lbHost->clear();
        // A true result from connectToList means the download did not start.
        if (m_download->connectToList())
            return false;
        // DownloadActive also drops when a download fails. True therefore means "ended", not
        // "succeeded", and the callers must check the widgets for the outcome.
        return Peers::waitFor([] { return !programState().DownloadActive; }, ms);
    }

private slots:
    void initTestCase() { QVERIFY(QDir::setCurrent(m_work.path())); }
    void init()
    {
        // The prompt script starts before the window is built and ends after it is deleted, so it
        // spans the window's whole life.
        TestPrompts::begin(m_prompts);
        m_w = new frmZentrova(programState());
        MainControls& c = m_w->controls();
        m_download = &m_w->listDownload();
        m_snapshots.clear();
        // The progress shown after each line (lines are stored in lbHost once per pass).
        QObject::connect(c.dsSocket1, &DsSocket::DataArrived, m_w, [this, &c] {
            // DataArrived may come several times while the text stays the same, so a text is kept
            // only when it differs from the last one. The prefix test leaves out the other status
            // messages.
            const QString shown = c.Label14->text() + QLatin1Char('|') + c.Statusbar->text();
            if (c.Statusbar->text().startsWith(QLatin1String("Retreiving"))
                && (m_snapshots.isEmpty() || m_snapshots.last() != shown))
                m_snapshots << shown;
        });
    }
    void cleanup()
    {
        // m_download was taken from this window, so it must not be used again until init() sets
        // it.
        delete m_w;
        TestPrompts::end(m_prompts);
    }

    // Needs no connection: the request text and the connect target are computed from strings
    // alone. The scheme "x" shows that whatever stands before "://" does not affect the request.
    void request()
    {
        const QString r = ListDownload::requestText(QStringLiteral("x://h:81/l.txt"));
        QVERIFY(r.startsWith(QStringLiteral("GET /l.txt HTTP/1.0\r\nHost: h:81\r\n")));
        QVERIFY(r.contains(QStringLiteral("\r\nUser-Agent: Zentrova/1.1.1\r\n")));
        // The server is asked to close the connection after the reply, and that close marks the
        // end of the list.
        QVERIFY(r.contains(QStringLiteral("\r\nConnection: close\r\n")));
        // The empty line ends the request header; a server would keep waiting for more without it.
        QVERIFY(r.endsWith(QStringLiteral("\r\n\r\n")));
        // With no path the request asks for "/", and with no port the Host header carries the bare
        // name.
        QVERIFY(ListDownload::requestText(QStringLiteral("x://h"))
                    .startsWith(QStringLiteral("GET / HTTP/1.0\r\nHost: h\r\n")));
        // The port after the colon is used for connecting, and 80 is taken when there is none.
        QCOMPARE(ListDownload::connectTarget(QStringLiteral("h:81")), std::make_pair(QStringLiteral("h"), 81));
        QCOMPARE(ListDownload::connectTarget(QStringLiteral("h")), std::make_pair(QStringLiteral("h"), 80));
    }

    // Serves 25 lines ended by CR LF, two of them odd, and checks the progress texts, the final
    // byte count and the stored lines.
    void twentyFiveLines()
    {
        QByteArray body;
        qint32 bytes = 0;
        QStringList expected;
        for (int k = 1; k <= 25; ++k) {
            QByteArray line = "127.0.0." + QByteArray::number(k) + ":27910";
            if (k == 3)
                line = "12\t7.0.0.3:27910";   // a tab inside a line is removed
            if (k == 4)
                line = "     ";   // a line of spaces is stored empty
            line += "\r";
            bytes += static_cast<qint32>(line.size());
            body += line + "\n";
            expected << QString::fromLatin1(line).remove(QLatin1Char('\t')).remove(QLatin1Char('\r')).trimmed();
        }
        writeList(QStringLiteral("list.txt"), body);
        Peers::HttpServer http;
        QVERIFY(http.start(m_dir.path()));
        QVERIFY(download(http.url(QStringLiteral("list.txt"))));
        MainControls& c = m_w->controls();
        QCOMPARE(m_snapshots,
                 (QStringList{QStringLiteral("10|Retreiving List....10"), QStringLiteral("20|Retreiving List....20")}));
        QCOMPARE(c.Statusbar->text(), QStringLiteral("Connection closed...%1 bytes received.").arg(bytes));
        QStringList got;
        for (int i = 0; i < c.lbHost->count(); ++i)
            got << c.lbHost->item(i)->text();
        QCOMPARE(got, expected);
        // The two odd lines are also compared with literals, so that their check does not rest on
        // the cleaning repeated above.
        QCOMPARE(got[2], QStringLiteral("127.0.0.3:27910"));
        QCOMPARE(got[3], QString());
    }

    // A 404 ends the download normally, but the body of the error page must not be taken for
    // server lines.
    void notFoundStoresNothing()
    {
        Peers::HttpServer http;
        QVERIFY(http.start(m_dir.path()));
        QVERIFY(download(http.url(QStringLiteral("missing.txt"))));
        QCOMPARE(m_w->controls().lbHost->count(), 0);
        QVERIFY2(m_w->controls().Statusbar->text().startsWith(QStringLiteral("HTTP error 404")),
                 qPrintable(m_w->controls().Statusbar->text()));
    }

    void handMadeReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("lines");
        // Without an empty line the address still belongs to the header, so nothing is stored.
        QTest::newRow("no empty line after the header")
            << QByteArray("HTTP/1.0 200 OK\r\nX: y\r\n1.2.3.4\r\n") << QStringList{};
        // The last piece has no line end; the closing of the connection completes it, and it is
        // stored as a line.
        QTest::newRow("cut in the middle of a line")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\n1.2.3.4\r\n5.6.7") << QStringList{"1.2.3.4", "5.6.7"};
        // The body is well formed, so only the status code can keep it out.
        QTest::newRow("server error") << QByteArray("HTTP/1.1 500 Oops\r\n\r\n1.2.3.4\r\n") << QStringList{};
    }
    void handMadeReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, lines);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Server and client share this thread, so this handler runs only while download() waits
        // and lets events through.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, reply] {
                if (s->readAll().contains("\r\n\r\n")) {
                    s->write(reply);
                    // Pending bytes are still sent before the socket closes, so the client gets
                    // the whole reply and then the end.
                    s->disconnectFromHost();
                }
            });
        });
        QVERIFY(download(QStringLiteral("http://127.0.0.1:%1/l.txt").arg(server.serverPort())));
        QStringList got;
        for (int i = 0; i < m_w->controls().lbHost->count(); ++i)
            got << m_w->controls().lbHost->item(i)->text();
        QCOMPARE(got, lines);
    }

    void silentServerEndsByTheIdleLimit()
    {
        QTcpServer server;   // accepts and then sends nothing
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Shortened from the default so that the test ends soon; it must stay well below the 5000
        // ms that download() waits.
        m_w->controls().dsSocket1->setIdleLimit(300);
        QElapsedTimer t;
        t.start();
        QVERIFY(download(QStringLiteral("http://127.0.0.1:%1/l.txt").arg(server.serverPort()), 5000));
        // The bound lies a little under 300 to allow for timer tolerance, yet still catches a
        // download that fails at once.
        QVERIFY(t.elapsed() >= 250);
        QVERIFY2(m_w->controls().Statusbar->text().startsWith(QStringLiteral("dsSocket1 Error : 10060:")),
                 qPrintable(m_w->controls().Statusbar->text()));
        QCOMPARE(DsSocket::DefaultIdleLimitMs, 30000);
    }

    void refusedConnectionFailsTheAttempt()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Read before close(), because a server that no longer listens reports port 0. Closing it
        // leaves a port on which nothing answers.
        const quint16 port = server.serverPort();
        server.close();
        // The attempt starts and is refused afterwards, so download() still returns true; the
        // failure shows in the socket state and the status text.
        QVERIFY(download(QStringLiteral("http://127.0.0.1:%1/l.txt").arg(port)));
        QCOMPARE(m_w->controls().dsSocket1->SocketState(), int(DsSocket::ConnectFailed));
        QVERIFY(m_w->controls().Statusbar->text().startsWith(QStringLiteral("dsSocket1 Error : 10061:")));
    }

    // A line of 2 MiB is stored cut to MaxLineLength, and its remainder is dropped up to the line
    // end. The address after it is read normally, which makes three entries.
    void endlessLineStaysBounded()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            // Reads the request first: closing with unread data would reset the connection.
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                s->write("HTTP/1.0 200 OK\r\n\r\n1.2.3.4\r\n");
                s->write(QByteArray(2 * 1024 * 1024, 'x'));
                s->write("\r\n5.6.7.8\r\n");
                s->disconnectFromHost();
            });
        });
        QVERIFY(download(QStringLiteral("http://127.0.0.1:%1/l.txt").arg(server.serverPort())));
        MainControls& c = m_w->controls();
        QCOMPARE(c.lbHost->count(), 3);
        QCOMPARE(c.lbHost->item(1)->text().size(), HttpListReader::MaxLineLength);
        QCOMPARE(c.lbHost->item(2)->text(), QStringLiteral("5.6.7.8"));
        QVERIFY(c.Statusbar->text().contains(QStringLiteral("were cut")));
    }

    void addressTexts_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("portNumber");
        // An entry without a colon gets the default port 27910.
        QTest::newRow("address") << "1.2.3.4"
                                 << "1.2.3.4"
                                 << "27910" << 27910;
        QTest::newRow("address and port") << "1.2.3.4:27911"
                                          << "1.2.3.4"
                                          << "27911" << 27911;
        // The split is at the first colon. The port text keeps everything after it, and its number
        // comes from the leading digits, here 1.
        QTest::newRow("two colons") << "h:1:2"
                                    << "h"
                                    << "1:2" << 1;
        QTest::newRow("colon first") << ":27910"
                                     << ""
                                     << "27910" << 27910;
        // A colon with nothing after it gives an empty port with number 0, not the default port.
        QTest::newRow("empty port") << "1.2.3.4:"
                                    << "1.2.3.4"
                                    << "" << 0;
        // The host is turned to lower case.
        QTest::newRow("upper case") << "MyServer:5"
                                    << "myserver"
                                    << "5" << 5;
    }
    void addressTexts()
    {
        QFETCH(QString, entry);
        const ServerAddress::Entry e = ServerAddress::split(entry);
        QTEST(e.host, "host");
        QTEST(e.port, "port");
        QTEST(ServerAddress::portNumber(e.port), "portNumber");
    }

    void namesAreLookedUpAndLogged()
    {
        MainControls& c = m_w->controls();
        // The name is lowered before the look-up, so both log lines show "localhost". The newest
        // log line becomes the current row.
        ServerAddress::Entry e = ServerAddress::resolve(QStringLiteral("LocalHost:27911"), *c.dsSocket2, c.lbReturn);
        QCOMPARE(e.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(e.port, QStringLiteral("27911"));
        QCOMPARE(c.lbReturn->count(), 2);
        QCOMPARE(c.lbReturn->item(0)->text(), QStringLiteral("Looking up: localhost Please wait.."));
        QCOMPARE(c.lbReturn->item(1)->text(), QStringLiteral("Found: localhost as 127.0.0.1"));
        QCOMPARE(c.lbReturn->currentRow(), 1);
        c.lbReturn->clear();
        e = ServerAddress::resolve(QStringLiteral(":27910"), *c.dsSocket2, c.lbReturn);
        QCOMPARE(e.host, QString());
        QCOMPARE(c.lbReturn->count(), 0);   // not looked up
        // This entry is not a valid address either, yet it comes back unchanged with no look-up
        // and nothing logged.
        e = ServerAddress::resolve(QStringLiteral("9abc"), *c.dsSocket2, c.lbReturn);
        QCOMPARE(e.host, QStringLiteral("9abc"));
        QCOMPARE(c.lbReturn->count(), 0);
    }

    void unknownNameGivesZeroAddress()
    {
        if (!Peers::isRoot())
            QSKIP("needs a namespace of its own, so that the failed look-up sends nothing out");
        Peers::BareNamespace bare;
        QVERIFY(bare.ok());
        // Locals are destroyed in reverse order, so this object ends before the namespace it was
        // built from.
        Peers::InNamespace in(bare.name());
        QVERIFY(in.ok());
        MainControls& c = m_w->controls();
        const ServerAddress::Entry e = ServerAddress::resolve(QStringLiteral("no-such-server.invalid"), *c.dsSocket2,
                                                              c.lbReturn);
        QCOMPARE(e.host, QStringLiteral("0.0.0.0"));
        QCOMPARE(c.lbReturn->item(1)->text(), QStringLiteral("Found: no-such-server.invalid as 0.0.0.0"));
    }
};

// The window needs the application object that this macro creates. The .moc file is included
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestListDownload)
#include "test_listdownload.moc"
