// Lists over https and through redirects, from nginx with a certificate of an authority this
// suite makes; the program trusts that authority only through its test seam.
#include "app/frmZentrova.h"
#include "serverlist/ListFetch.h"
#include "serverlist/SecureFetch.h"
#include "state/ProgramState.h"
#include "widgets/MainControls.h"
#include "support/Files.h"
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

namespace {
const QString Continue = QStringLiteral("Do you want to continue trying favorites?");

int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

QStringList texts(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}
}

class TestSecureList : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_nginx;   // ended by its own id when the suite ends
    Peers::Q2SimServers m_sims;
    Peers::HttpServer m_plain;
    int m_good = 0, m_bad = 0, m_toHttps = 0, m_chain = 0, m_loop = 0;
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;
    std::unique_ptr<QTemporaryDir> m_work;

    QString url(int port, const QString& scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/list.txt").arg(scheme).arg(port);
    }
    bool openssl(const QString& args)
    {
        return Peers::run(
                   QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("cd '%1' && openssl %2 2>/dev/null").arg(m_dir.path(), args)})
            == 0;
    }
    // The list through a fetch as the browser does it: its lines, or its error.
    QString fetch(const QString& address, QStringList* lines = nullptr)
    {
        ListFetch f;
        QString error = QStringLiteral("did not end");
        bool ended = false;
        connect(&f, &ListFetch::finished, this, [&](const QString& e) {
            error = e;
            ended = true;
        });
        QString startError;
        if (!f.start(address, &startError))
            return startError;
        Peers::waitFor([&] { return ended; }, 10000);
        if (lines)
            *lines = f.lines();
        return error;
    }
    // The main window's "Refresh List" over `address`.
    void refreshClassic(const QString& address)
    {
        m_w->controls().Text1->setEditText(address);
        m_w->Command2_Click();
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                .isEmpty())
            QSKIP("nginx is not installed (./dev installs it)");
        // A test authority, a server certificate it signs for 127.0.0.1, and one it does not sign.
        QVERIFY(openssl(QStringLiteral(
            "req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=Tarvenix-Test-CA")));
        QVERIFY(
            openssl(QStringLiteral("req -newkey rsa:2048 -nodes -keyout good.key -out good.csr -subj /CN=127.0.0.1")));
        writeFile(m_dir.filePath(QStringLiteral("san.ext")), "subjectAltName=IP:127.0.0.1\n");
        QVERIFY(openssl(QStringLiteral(
            "x509 -req -in good.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out good.pem -days 2 -extfile san.ext")));
        QVERIFY(openssl(QStringLiteral(
            "req -x509 -newkey rsa:2048 -nodes -keyout bad.key -out bad.pem -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1")));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("web"))));
        writeFile(m_dir.filePath(QStringLiteral("web/list.txt")), "127.0.0.41:27910\n127.0.0.42:27910\r\n");
        m_good = freePort(), m_bad = freePort(), m_toHttps = freePort(), m_chain = freePort(), m_loop = freePort();
        const QString d = m_dir.path();
        const QString conf =
            QStringLiteral(
                "daemon off; master_process off; pid %1/nginx.pid; error_log %1/error.log;\n"
                "events {}\n"
                "http { access_log off; client_body_temp_path %1/t1; proxy_temp_path %1/t2; fastcgi_temp_path %1/t3;\n"
                "  uwsgi_temp_path %1/t4; scgi_temp_path %1/t5; default_type text/plain;\n"
                "  server { listen 127.0.0.1:%2 ssl; ssl_certificate %1/good.pem; ssl_certificate_key %1/good.key; root %1/web; }\n"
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
                .arg(m_loop);
        writeFile(m_dir.filePath(QStringLiteral("nginx.conf")), conf.toLatin1());
        m_nginx.start(QStringLiteral("nginx"),
                      {QStringLiteral("-p"), d, QStringLiteral("-c"), m_dir.filePath(QStringLiteral("nginx.conf"))});
        QVERIFY(m_nginx.waitForStarted(5000));
        QVERIFY(Peers::waitFor(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_loop));
                return s.waitForConnected(100);
            },
            5000));
        QVERIFY(m_sims.start(
            {QStringLiteral("127.0.0.41:27910;name=Secure One"), QStringLiteral("127.0.0.42:27910;name=Secure Two")}));
        QVERIFY(m_plain.start(m_dir.filePath(QStringLiteral("web"))));
    }

    void cleanupTestCase()
    {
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
        SecureFetch::addTestAuthority(QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("ca.pem"))).value(0));
    }

    void browserFetches_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("lines");
        QTest::newRow("https") << url(m_good, QStringLiteral("https")) << "" << 2;
        QTest::newRow("http to https") << url(m_toHttps) << "" << 2;
        QTest::newRow("http to http to https") << url(m_chain) << "" << 2;
        QTest::newRow("bad certificate") << url(m_bad, QStringLiteral("https"))
                                         << "The secure connection to 127.0.0.1 failed: " << 0;
        QTest::newRow("endless redirects")
            << url(m_loop) << "The list's address redirected more than 5 times; nothing was stored." << 0;
        QTest::newRow("missing") << QStringLiteral("https://127.0.0.1:%1/none.txt").arg(m_good)
                                 << "HTTP error 404 Not Found" << 0;
    }
    void browserFetches()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        QFETCH(int, lines);
        QStringList got;
        const QString e = fetch(address, &got);
        QVERIFY2(error.isEmpty() ? e.isEmpty() : e.startsWith(error), qPrintable(e));
        QCOMPARE(got.size(), lines);
        if (lines)
            QCOMPARE(got, (QStringList{QStringLiteral("127.0.0.41:27910"), QStringLiteral("127.0.0.42:27910")}));
    }

    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_work->path()));
        m_w = TestWindow::open(m_prompts);
    }
    void cleanup() { TestWindow::close(m_w, m_prompts); }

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
        ScriptedEcho echo;
        refreshClassic(address);
        QCOMPARE(m_w->controls().Statusbar->text(), QStringLiteral("Done..."));
        QCOMPARE(m_w->controls().Label14->text(), QStringLiteral("2"));
        QCOMPARE(m_w->controls().List1->count(), 2);
        QVERIFY(texts(m_w->controls().List1).filter(QStringLiteral("Secure One")).size() == 1);
    }

    void classicRefreshRefusesABadCertificate()
    {
        ScriptedEcho echo;
        m_prompts->expect(QStringLiteral("No sites from web source list"), Prompts::Answer::Ok, [this] {
            QVERIFY2(m_w->controls().Statusbar->text().startsWith(
                         QStringLiteral("The secure connection to 127.0.0.1 failed: ")),
                     qPrintable(m_w->controls().Statusbar->text()));
        });
        m_prompts->expect(Continue, Prompts::Answer::No);
        refreshClassic(url(m_bad, QStringLiteral("https")));
        QCOMPARE(m_w->controls().lbHost->count(), 0);
        QCOMPARE(m_w->controls().List1->count(), 0);
        QVERIFY(texts(m_w->controls().lbReturn).filter(QStringLiteral("Nothing was stored.")).size() == 1);
    }
};

QTEST_MAIN(TestSecureList)
#include "test_securelist.moc"
