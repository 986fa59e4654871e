// Lists over https and through redirects, from nginx with a certificate of an authority this
// suite makes; the program trusts that authority only through its test seam.
#include "app/frmZentrova.h"
#include "serverlist/HttpListReader.h"
#include "serverlist/ListFetch.h"
#include "serverlist/SecureFetch.h"
#include "state/ProgramState.h"
#include "widgets/MainControls.h"
#include "support/Files.h"
#include "support/Memory.h"
#include "support/Peers.h"
#include "support/ScriptedEcho.h"
#include "support/TestWindow.h"
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
// The question asked after a list brought no sites. Its text has to match what the program shows.
const QString Continue = QStringLiteral("Do you want to continue trying favorites?");

// Listening without a port number lets the system pick a free one. The port is released when s is
// destroyed on return, so nginx can bind it later.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// Tells whether anything opened a file while it was watched.
class OpenWatch {
public:
    // Only events after this point are seen, so the watch has to exist before the action under
    // test starts.
    explicit OpenWatch(const QString& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // IN_OPEN reports a plain open even if nothing is read afterwards. When inotify could not
        // be set up, the second call is skipped and ok() stays false.
        m_ok = m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) >= 0;
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    // The descriptor does not block, so with no event waiting the read fails at once and the
    // answer is false. Reading consumes the events, so a second call tells only about what
    // happened since the first.
    bool opened() const
    {
        char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
    bool m_ok = false;
};

QStringList texts(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}
}

// One nginx, started in initTestCase, serves the whole suite, while each test gets a new window
// and working directory. Qt runs the slots in the order they are declared.
// untrustedWithoutTheTestAuthority must stay before the other tests, because it needs the
// authority to be unknown and then adds it for all that follow.
class TestSecureList : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_nginx;   // ended by its own id when the suite ends
    QString m_nginxPath;
    // Simulated game servers at the two addresses in list.txt, so that a refresh in the main
    // window gets answers.
    Peers::Q2SimServers m_sims;
    // Serves the same web directory over plain http, and is also the target of the redirect from
    // https back to http.
    Peers::HttpServer m_plain;
    // The nginx ports. m_good has the certificate signed by the test authority and m_bad a
    // self-signed one. m_toHttps redirects to m_good, m_chain to m_toHttps, and m_loop to itself.
    // m_hops holds the chain /r6 to /r1, which ends at /list.txt.
    int m_good = 0, m_bad = 0, m_toHttps = 0, m_chain = 0, m_loop = 0, m_hops = 0;
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;
    // Held by pointer so that init() can replace it with an empty directory for each test.
    std::unique_ptr<QTemporaryDir> m_work;

    // The path is the same for every port, because the redirecting servers pass the requested path
    // on to their target.
    QString url(int port, const QString& scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/list.txt").arg(scheme).arg(port);
    }
    // Runs inside m_dir, so the file names in args are relative and one call can use what an
    // earlier one wrote. args goes into the shell line as it is. The error output is dropped, so a
    // failure shows only in the exit code.
    bool openssl(const QString& args)
    {
        return Peers::run(
                   QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("cd '%1' && openssl %2 2>/dev/null").arg(m_dir.path(), args)})
            == 0;
    }
    // The list through a fetch as the browser does it: its lines, or its error.
    QString fetch(const QString& address, QStringList* lines = nullptr, int ms = 10000)
    {
        ListFetch f;
        // Stays in place if the fetch never reports an end, so a timeout comes back as an error
        // text and fails the caller's comparison.
        QString error = QStringLiteral("did not end");
        bool ended = false;
        // Connected before start(), so that an end reported during start() is not missed.
        connect(&f, &ListFetch::finished, this, [&](const QString& e) {
            error = e;
            ended = true;
        });
        QString startError;
        // A refusal to start is returned like any other error, with the caller's lines left
        // untouched.
        if (!f.start(address, &startError))
            return startError;
        Peers::waitFor([&] { return ended; }, ms);
        // The lines are copied after failed fetches too, so that tests can check that nothing was
        // kept.
        if (lines)
            *lines = f.lines();
        return error;
    }
    // The main window's "Refresh List" over `address`.
    void refreshClassic(const QString& address)
    {
        // The click handler returns once the refresh is over, so callers can check the widgets
        // directly after it.
        m_w->controls().Text1->setEditText(address);
        m_w->Command2_Click();
    }

private slots:
    void initTestCase()
    {
        // An ordinary user's PATH has no /usr/sbin.
        m_nginxPath = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                     {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        // A skip here skips the whole suite, and m_nginx is then never started.
        if (m_nginxPath.isEmpty())
            QSKIP("nginx is not installed (./dev installs it)");
        // A test authority, a server certificate it signs for 127.0.0.1, and one it does not sign.
        QVERIFY(openssl(QStringLiteral(
            "req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=Tarvenix-Test-CA")));
        QVERIFY(
            openssl(QStringLiteral("req -newkey rsa:2048 -nodes -keyout good.key -out good.csr -subj /CN=127.0.0.1")));
        // TLS clients look for an IP address among the subject alternative names. The extension
        // goes in through a file at signing time, because openssl does not copy it from the
        // request by default.
        writeFile(m_dir.filePath(QStringLiteral("san.ext")), "subjectAltName=IP:127.0.0.1\n");
        // Needs the authority's key and certificate, the request and san.ext, so it has to follow
        // the steps that write them.
        QVERIFY(openssl(QStringLiteral(
            "x509 -req -in good.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out good.pem -days 2 -extfile san.ext")));
        // This certificate names the right address and is in date, so its unknown signer is the
        // only reason to refuse it.
        QVERIFY(openssl(QStringLiteral(
            "req -x509 -newkey rsa:2048 -nodes -keyout bad.key -out bad.pem -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1")));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("web"))));
        // One line ends in LF and the other in CR LF; both must be stored without their line ends.
        writeFile(m_dir.filePath(QStringLiteral("web/list.txt")), "127.0.0.41:27910\n127.0.0.42:27910\r\n");
        m_good = freePort(), m_bad = freePort(), m_toHttps = freePort(), m_chain = freePort(), m_loop = freePort();
        m_hops = freePort();
        QVERIFY(m_plain.start(m_dir.filePath(QStringLiteral("web"))));
        writeFile(m_dir.filePath(QStringLiteral("canary.txt")), "127.0.0.43:27910\n");
        // An error page far larger than memory would hold, on a sparse file.
        QCOMPARE(
            Peers::run(QStringLiteral("truncate"),
                       {QStringLiteral("-s"), QStringLiteral("1500M"), m_dir.filePath(QStringLiteral("web/big.bin"))}),
            0);
        const QString d = m_dir.path();
        // Each arg() call fills the lowest number still open, so the calls below must keep the
        // order of the placeholders: directory, m_good, m_bad, m_toHttps, m_chain, m_loop, the
        // plain server's port, m_hops. The logs and temporary paths lie in the test's directory,
        // so nginx needs no rights elsewhere. /err answers 500 with big.bin as its body, and
        // "internal" keeps that file from being requested directly.
        const QString conf =
            QStringLiteral(
                "daemon off; master_process off; pid %1/nginx.pid; error_log %1/error.log;\n"
                "events {}\n"
                "http { access_log off; client_body_temp_path %1/t1; proxy_temp_path %1/t2; fastcgi_temp_path %1/t3;\n"
                "  uwsgi_temp_path %1/t4; scgi_temp_path %1/t5; default_type text/plain;\n"
                "  server { listen 127.0.0.1:%2 ssl; ssl_certificate %1/good.pem; ssl_certificate_key %1/good.key; root %1/web;\n"
                "    location = /down { return 302 http://127.0.0.1:%7/list.txt; }\n"
                "    location = /tofile { return 302 file://%1/canary.txt; }\n"
                "    location = /err { error_page 500 /big.bin; return 500; }\n"
                "    location = /big.bin { internal; } }\n"
                "  server { listen 127.0.0.1:%8; root %1/web; location = /tofile { return 302 file://%1/canary.txt; }\n"
                "    location = /r1 { return 302 /list.txt; } location = /r2 { return 302 /r1; }\n"
                "    location = /r3 { return 302 /r2; } location = /r4 { return 302 /r3; }\n"
                "    location = /r5 { return 302 /r4; } location = /r6 { return 302 /r5; } }\n"
                "  server { listen 127.0.0.1:%3 ssl; ssl_certificate %1/bad.pem; ssl_certificate_key %1/bad.key; root %1/web; }\n"
                "  server { listen 127.0.0.1:%4; return 301 https://127.0.0.1:%2$request_uri; }\n"
                "  server { listen 127.0.0.1:%5; return 302 http://127.0.0.1:%4$request_uri; }\n"
                "  server { listen 127.0.0.1:%6; return 307 http://127.0.0.1:%6$request_uri; }\n"
                "}\n")
                .arg(d)
                .arg(m_good)
                .arg(m_bad)
                .arg(m_toHttps)
                .arg(m_chain)
                .arg(m_loop)
                .arg(m_plain.port())
                .arg(m_hops);
        writeFile(m_dir.filePath(QStringLiteral("nginx.conf")), conf.toLatin1());
        // With "daemon off" and "master_process off" nginx is this one process, so killing it
        // later leaves no workers behind.
        m_nginx.start(m_nginxPath,
                      {QStringLiteral("-p"), d, QStringLiteral("-c"), m_dir.filePath(QStringLiteral("nginx.conf"))});
        QVERIFY(m_nginx.waitForStarted(5000));
        // A started process does not yet listen, so connections are tried, 100 ms each, until one
        // succeeds or 5 seconds have passed.
        QVERIFY(Peers::waitFor(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_loop));
                return s.waitForConnected(100);
            },
            5000));
        // The addresses must match those in list.txt; a later test looks for the name "Secure
        // One".
        QVERIFY(m_sims.start(
            {QStringLiteral("127.0.0.41:27910;name=Secure One"), QStringLiteral("127.0.0.42:27910;name=Secure Two")}));
    }

    void cleanupTestCase()
    {
        // False when the suite was skipped and nginx never ran. The wait lets the process end
        // before its directory is removed.
        if (m_nginx.state() != QProcess::NotRunning) {
            m_nginx.kill();
            m_nginx.waitForFinished(3000);
        }
    }

    void untrustedWithoutTheTestAuthority()
    {
        // Before the seam: the system's authorities alone do not know ours, so it is refused.
        QStringList lines;
        const QString error = fetch(url(m_good, QStringLiteral("https")), &lines);
        QVERIFY2(error.startsWith(QStringLiteral("The secure connection to 127.0.0.1 failed: ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("Nothing was stored.")), qPrintable(error));
        QVERIFY(lines.isEmpty());
        // From here on the test authority is trusted in this process. value(0) gives a null
        // certificate rather than a crash when the file holds none.
        SecureFetch::addTestAuthority(QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("ca.pem"))).value(0));
    }

    // Data functions run after initTestCase, so the ports are already set when the addresses are
    // built.
    void browserFetches_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("lines");
        QTest::newRow("https") << url(m_good, QStringLiteral("https")) << "" << 2;
        QTest::newRow("http to https") << url(m_toHttps) << "" << 2;
        // Takes two redirects, from m_chain to m_toHttps and from there to m_good.
        QTest::newRow("http to http to https") << url(m_chain) << "" << 2;
        QTest::newRow("bad certificate") << url(m_bad, QStringLiteral("https"))
                                         << "The secure connection to 127.0.0.1 failed: " << 0;
        QTest::newRow("endless redirects")
            << url(m_loop) << "The list's address redirected more than 5 times; nothing was stored." << 0;
        QTest::newRow("missing") << QStringLiteral("https://127.0.0.1:%1/none.txt").arg(m_good)
                                 << "HTTP error 404 Not Found" << 0;
        // The plain download's redirect counts toward the five: r5 takes five in all, r6 six.
        QTest::newRow("five redirects") << QStringLiteral("http://127.0.0.1:%1/r5").arg(m_hops) << "" << 2;
        QTest::newRow("six redirects") << QStringLiteral("http://127.0.0.1:%1/r6").arg(m_hops)
                                       << "The list's address redirected more than 5 times; nothing was stored." << 0;
        // The target would deliver a valid list, so the refusal comes from the step down to plain
        // http alone.
        QTest::newRow("https back to http")
            << QStringLiteral("https://127.0.0.1:%1/down").arg(m_good)
            << "The list's address redirected from https to plain http; nothing was stored." << 0;
    }
    void browserFetches()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        QFETCH(int, lines);
        QStringList got;
        const QString e = fetch(address, &got);
        // An empty expectation demands success. Otherwise only the beginning is compared, because
        // a certificate error goes on with details of its own.
        QVERIFY2(error.isEmpty() ? e.isEmpty() : e.startsWith(error), qPrintable(e));
        QCOMPARE(got.size(), lines);
        if (lines)
            QCOMPARE(got, (QStringList{QStringLiteral("127.0.0.41:27910"), QStringLiteral("127.0.0.42:27910")}));
    }

    void redirectToAFileOpensNothing_data()
    {
        QTest::addColumn<QString>("address");
        // The same redirect is tried over both transports, since the plain download and the https
        // fetch each have to refuse it.
        QTest::newRow("plain") << QStringLiteral("http://127.0.0.1:%1/tofile").arg(m_hops);
        QTest::newRow("https") << QStringLiteral("https://127.0.0.1:%1/tofile").arg(m_good);
    }
    void redirectToAFileOpensNothing()
    {
        QFETCH(QString, address);
        const QString canary = m_dir.filePath(QStringLiteral("canary.txt"));
        OpenWatch watch(canary);
        QVERIFY(watch.ok());
        QStringList lines;
        const QString error = fetch(address, &lines);
        QCOMPARE(error,
                 QStringLiteral("The list's address redirected to file://%1, which is not a web address; "
                                "nothing was stored.")
                     .arg(canary));
        QVERIFY(lines.isEmpty());
        // Gives a delayed open the time to happen before the watch is read.
        QTest::qWait(100);
        QVERIFY2(!watch.opened(), "the redirect's file was opened");
    }

    void hugeBodiesHoldLittleMemory()
    {
        // 20,000 lines of 65,000 bytes each, then an error page of 1.5 GB: neither is kept.
        const QString huge = m_dir.filePath(QStringLiteral("web/huge.txt"));
        {
            // The inner block closes the file, which writes out its buffer before nginx serves it.
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 64,999 digits and the line end make 65,000 bytes; 20,000 such lines give 1.3 GB.
            const QByteArray line = QByteArray(64999, '7') + '\n';
            for (int i = 0; i < 20000; ++i)
                QCOMPARE(f.write(line), qint64(line.size()));
        }
        resetPeak();
        // Read directly after the reset, so the later difference is the growth caused by this
        // fetch alone.
        const qint64 before = peakKb();
        QStringList lines;
        QElapsedTimer took;
        took.start();
        QCOMPARE(fetch(QStringLiteral("https://127.0.0.1:%1/huge.txt").arg(m_good), &lines, 240000), QString());
        qInfo("1.3 GB of long lines in %lld ms", took.elapsed());
        QCOMPARE(lines.size(), 20000);
        // Each line is kept only up to MaxLineLength, so the memory used follows the number of
        // lines and not their length.
        QCOMPARE(lines.first().size(), HttpListReader::MaxLineLength);
        const qint64 afterLines = peakKb() - before;
        QFile::remove(huge);
        // Releases the lines of the first fetch before the second baseline is taken.
        lines.clear();
        resetPeak();
        const qint64 base = peakKb();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(fetch(QStringLiteral("https://127.0.0.1:%1/err").arg(m_good)),
                 QStringLiteral("HTTP error 500 Internal Server Error"));
        // Said on its status line, not after 1.5 GB.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        const qint64 afterError = peakKb() - base;
        qInfo("peak growth: %lld kB for the long lines, %lld kB for the error page", afterLines, afterError);
#ifndef ZENTROVA_ASAN
        // AddressSanitizer keeps freed memory in quarantine, so the bound holds in the plain build only.
        QVERIFY2(afterLines < 100 * 1024, qPrintable(QString::number(afterLines)));
        QVERIFY2(afterError < 100 * 1024, qPrintable(QString::number(afterError)));
#endif
    }

    // Runs before every test, including those above it. The new current directory keeps files
    // written by one test away from the next.
    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_work->path()));
        m_w = TestWindow::open(m_prompts);
    }
    void cleanup() { TestWindow::close(m_w, m_prompts); }

    // Each address leads to the same two lines, so one set of expectations fits all rows.
    void classicRefreshThroughEach_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain http") << m_plain.url(QStringLiteral("list.txt"));
        QTest::newRow("https") << url(m_good, QStringLiteral("https"));
        QTest::newRow("http to https") << url(m_toHttps);
        QTest::newRow("http to http to https") << url(m_chain);
    }
    void classicRefreshThroughEach()
    {
        QFETCH(QString, address);
        // Has to stay alive for the whole refresh.
        ScriptedEcho echo;
        refreshClassic(address);
        QCOMPARE(m_w->controls().Statusbar->text(), QStringLiteral("Done..."));
        QCOMPARE(m_w->controls().Label14->text(), QStringLiteral("2"));
        QCOMPARE(m_w->controls().List1->count(), 2);
        // The name is not in the list file, so finding it shows that the simulated server's answer
        // reached the row.
        QVERIFY(texts(m_w->controls().List1).filter(QStringLiteral("Secure One")).size() == 1);
    }

    void classicRefreshRefuses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("said");
        QTest::newRow("bad certificate") << url(m_bad, QStringLiteral("https"))
                                         << "The secure connection to 127.0.0.1 failed: ";
        QTest::newRow("redirect to a file")
            << QStringLiteral("http://127.0.0.1:%1/tofile").arg(m_hops) << "The list's address redirected to file://";
    }
    void classicRefreshRefuses()
    {
        QFETCH(QString, address);
        QFETCH(QString, said);
        ScriptedEcho echo;
        OpenWatch watch(m_dir.filePath(QStringLiteral("canary.txt")));
        // The status text is checked while the prompt is up, because the steps after it may
        // replace the text.
        m_prompts->expect(QStringLiteral("No sites from web source list"), Prompts::Answer::Ok, [this, said] {
            QVERIFY2(m_w->controls().Statusbar->text().startsWith(said), qPrintable(m_w->controls().Statusbar->text()));
        });
        // Asked after the first prompt; No ends the refresh without trying the favorites.
        m_prompts->expect(Continue, Prompts::Answer::No);
        refreshClassic(address);
        QCOMPARE(m_w->controls().lbHost->count(), 0);
        QCOMPARE(m_w->controls().List1->count(), 0);
        // The refusal must be logged exactly once, whichever of the two messages it is.
        QVERIFY(texts(m_w->controls().lbReturn).filter(QStringLiteral("stored."), Qt::CaseInsensitive).size() == 1);
        QVERIFY(!watch.opened());
    }
};

QTEST_MAIN(TestSecureList)
#include "test_securelist.moc"
