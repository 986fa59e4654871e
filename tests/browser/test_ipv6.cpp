// IPv6 servers in the browser, end to end: listed in either spelling, queried, pinged over ICMPv6,
// their hops counted by hop limit behind routers in namespaces, joined with "+connect [address]:port",
// kept as favourites across a restart; and one row per server however a source writes it.
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/BrowserStatus.h"
#include "browser_ui/SourcesBar.h"
#include "browser/ServerTableModel.h"
#include "net/IpAddress.h"
#include "probe/ProbeEngine.h"
#include "support/Files.h"
#include "support/Peers.h"
#include "support/ScriptedPrompts.h"
#include "support/ShownRows.h"
#include "support/TestWindow.h"
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <unistd.h>

class TestIpv6 : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_work;
    ScriptedPrompts* m_prompts = nullptr;
    BrowserWindow* m_w = nullptr;

    int shownRow(const QString& address) const { return ::shownRow(m_w->table(), address); }
    QString cell(int shown, int column) const { return m_w->table()->model()->index(shown, column).data().toString(); }
    void click(const QString& actionName)
    {
        QAction* a = m_w->action(actionName);
        QVERIFY(a);
        QWidget* button = m_w->findChild<QToolBar*>(QStringLiteral("toolbar"))->widgetForAction(a);
        QVERIFY(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool idle(int ms = 15000)
    {
        return Peers::waitFor([this] { return m_w->action(QStringLiteral("refreshAll"))->isEnabled(); }, ms);
    }
    void openWindow()
    {
        delete m_w;
        m_w = new BrowserWindow;
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w));
        m_w->sourcesBar()->listUrl->clear();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toLocal8Bit());
    }
    void init()
    {
        TestPrompts::begin(m_prompts);
        QFile::remove(
            QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tarvenix"), QStringLiteral("browser"))
                .fileName());
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_work->path()));
    }
    void cleanup()
    {
        delete m_w;
        m_w = nullptr;
        TestPrompts::end(m_prompts);
    }

    void oneRowHoweverASourceWritesIt()
    {
        // The suite's own network: loopback of both families, and "localhost" naming 127.0.0.1.
        Peers::Q2SimServers sims;
        QVERIFY(sims.start({QStringLiteral("127.0.0.1:27910;name=Four"), QStringLiteral("[::1]:27910;name=Six")}));
        writeFile(QStringLiteral("Zentrova.fav"),
                  "127.0.0.1\r\nA\r\n127.0.0.1:27910\r\nB\r\nlocalhost:27910\r\nC\r\n"
                  "[::1]:27910\r\nD\r\n::1\r\nE\r\n[0:0::1]\r\nF\r\n");
        openWindow();
        click(QStringLiteral("refreshAll"));
        QVERIFY(idle());
        QCOMPARE(m_w->table()->model()->rowCount(), 2);
        const int four = shownRow(QStringLiteral("127.0.0.1:27910"));
        const int six = shownRow(QStringLiteral("[::1]:27910"));
        QVERIFY(four >= 0 && six >= 0);
        QCOMPARE(cell(four, ServerTableModel::Name), QStringLiteral("Four"));
        QCOMPARE(cell(six, ServerTableModel::Name), QStringLiteral("Six"));
        QVERIFY(cell(six, ServerTableModel::Ping).toInt() >= 0 && !cell(six, ServerTableModel::Ping).isEmpty());
    }

    void ipv6ServerBehindRoutersEndToEnd()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces, routers and raw ICMPv6");
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("z6b%1").arg(::getpid()), 2));
        QVERIFY(!t.server6.isEmpty());
        const QString address = QLatin1Char('[') + t.server6 + QStringLiteral("]:27910");
        Peers::Process sim;
        QVERIFY(Peers::startQ2SimOnServer(sim, t, {QStringLiteral("--server"), address + QStringLiteral(";name=Six")}));
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());

        // Listed twice, bracketed and bare: one row, answered, with its game ping and ICMPv6 echo.
        writeFile(QStringLiteral("list.txt"), (address + QLatin1Char('\n') + t.server6 + QLatin1Char('\n')).toLatin1());
        Peers::HttpServer web;
        QVERIFY(web.start(m_work->path()));
        openWindow();
        m_w->sourcesBar()->listUrl->setText(web.url(QStringLiteral("list.txt")));
        click(QStringLiteral("refreshAll"));
        QVERIFY(idle());
        QCOMPARE(m_w->table()->model()->rowCount(), 1);
        const int row = shownRow(address);
        QVERIFY2(row == 0, qPrintable(cell(0, ServerTableModel::Address)));
        QCOMPARE(cell(row, ServerTableModel::Name), QStringLiteral("Six"));
        QVERIFY(!cell(row, ServerTableModel::Ping).isEmpty());
        QVERIFY2(cell(row, ServerTableModel::Icmp).toInt() >= 0 && !cell(row, ServerTableModel::Icmp).isEmpty()
                     && cell(row, ServerTableModel::Icmp) != QStringLiteral("\u2013"),
                 qPrintable(cell(row, ServerTableModel::Icmp)));
        QCOMPARE(cell(row, ServerTableModel::Loss), QStringLiteral("0 %"));

        // Its hops by hop limit: two routers, then the server; the routers named by their IPv6 addresses.
        click(QStringLiteral("countHops"));
        QVERIFY(idle());
        QCOMPARE(cell(row, ServerTableModel::Hops), QStringLiteral("3"));
        const QString route =
            m_w->table()->model()->index(row, ServerTableModel::Hops).data(Qt::ToolTipRole).toString();
        QCOMPARE(t.routers6.size(), 2);
        for (const QString& router : t.routers6)
            QVERIFY2(route.contains(IpAddress::parse(router)->toString() + QLatin1Char(' ')), qPrintable(route));

        // The saved list format has no room for it: left out, and said so, without a file dialog.
        m_w->table()->selectRow(row);
        m_w->action(QStringLiteral("saveForMatcher"))->trigger();
        QCOMPARE(m_w->statusLine()->text->text(),
                 QStringLiteral("1 IPv6 server left out: the saved list format holds IPv4 addresses only."));

        // Joined as a game writes an IPv6 server.
        const QString game = m_work->filePath(QStringLiteral("games/quake2"));
        QVERIFY(QDir().mkpath(m_work->filePath(QStringLiteral("games"))));
        writeFile(game,
                  "#!/bin/sh\n"
                  // Written whole, then named: a reader never sees half of it.
                  "d=$(dirname \"$0\"); echo \"$@\" > \"$d/args.part\" && mv \"$d/args.part\" \"$d/args.txt\"\n");
        QFile::setPermissions(game, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_prompts->expectFile(game);
        const QRect at = m_w->table()->visualRect(m_w->table()->model()->index(row, ServerTableModel::Name));
        QTest::mouseClick(m_w->table()->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(m_w->table()->viewport(), Qt::LeftButton, {}, at.center());
        const QString args = m_work->filePath(QStringLiteral("games/args.txt"));
        QVERIFY(Peers::waitFor([&] { return QFile::exists(args); }, 5000));
        QVERIFY2(readFile(args).trimmed().endsWith(("+connect " + address).toLatin1()), readFile(args).constData());

        // A favourite, and still one after a restart with no list.
        click(QStringLiteral("addFavorite"));
        QCOMPARE(readFile(QStringLiteral("Zentrova.fav")), (address + QStringLiteral("\r\nSix\r\n")).toLatin1());
        openWindow();
        click(QStringLiteral("refreshAll"));
        QVERIFY(idle());
        QCOMPARE(m_w->table()->model()->rowCount(), 1);
        QCOMPARE(cell(shownRow(address), ServerTableModel::Name), QStringLiteral("Six"));
        QCOMPARE(cell(shownRow(address), ServerTableModel::Favorite).isEmpty(), false);
    }

    void localSearchAsksTheAllNodesGroup()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces");
        // A client and a host on one link; the server listens on IPv6 only, so only the all-nodes
        // group finds it, and it answers from its link-local address.
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("z6l%1").arg(::getpid()), 0));
        Peers::Process sim;
        QVERIFY(
            Peers::startQ2SimOnServer(sim, t, {QStringLiteral("--server"), QStringLiteral("[::]:27911;name=Six LAN")}));
        Peers::InNamespace in(t.ns(QStringLiteral("c")));
        QVERIFY(in.ok());
        openWindow();
        m_w->sourcesBar()->useFavorites->setChecked(false);
        m_w->sourcesBar()->useLan->setChecked(true);
        click(QStringLiteral("refreshAll"));
        QVERIFY(idle());
        QCOMPARE(m_w->table()->model()->rowCount(), 1);
        const QString address = cell(0, ServerTableModel::Address);
        QVERIFY2(address.startsWith(QStringLiteral("[fe80::")) && address.endsWith(QStringLiteral("%east0]:27911")),
                 qPrintable(address));
        QCOMPARE(cell(0, ServerTableModel::Name), QStringLiteral("Six LAN"));
    }
};

QTEST_MAIN(TestIpv6)
#include "test_ipv6.moc"
