// A buddy found while the browser is out of sight reaches the desktop's notification service,
// here one of the test's own on a private session bus.
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/SourcesBar.h"
#include "browser/ServerTableModel.h"
#include "probe/ProbeEngine.h"
#include "support/Files.h"
#include "support/Peers.h"
#include "support/TestWindow.h"
#include <QAction>
#include <QCheckBox>
#include <QDBusConnection>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The notification service's one call that matters here.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Both lists gain one entry per call, in the order of arrival, so their size is also the
    // number of calls received.
    QStringList summaries, bodies;
public slots:
    // Qt D-Bus derives the method's signature from these parameter types, so changing one would
    // stop the standard call from finding this slot.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        summaries << summary;
        bodies << body;
        // The id is taken after the append, so the first call returns 1 and no call returns 0.
        return uint(summaries.size());
    }
};

class TestBrowserNotice : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    Peers::Q2SimServers m_sims;
    FakeNotifications m_service;

private slots:
    void initTestCase()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "no private session bus");
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_service,
                                   QDBusConnection::ExportAllSlots));
        // A bus name has one owner at a time, so this fails on a bus where a desktop's own service
        // already holds it.
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toLocal8Bit());
        // The markup in the first name is there to show that it arrives escaped in the
        // notification's body.
        QVERIFY(m_sims.start({QStringLiteral("127.0.0.51:27910;name=<b>Mid</b>;players=5"),
                              QStringLiteral("127.0.0.52:27910;name=Quiet;players=1")}));
        QVERIFY(QDir::setCurrent(m_home.path()));
        // The relative path lands in the temporary home because the working directory was changed
        // just before.
        writeFile(QStringLiteral("Zentrova.fav"), "127.0.0.51\r\nMid\r\n127.0.0.52\r\nQuiet\r\n");
    }

    void buddyFoundWhileHidden()
    {
        ScriptedPrompts* prompts = nullptr;
        TestPrompts::begin(prompts);
        BrowserWindow w;   // never shown: out of sight
        w.sourcesBar()->useList->setChecked(false);
        // The answer is queued before the click, since click() runs its handlers before it
        // returns. Its small "p" still has to match "Player5".
        prompts->expectInput(QStringLiteral("Buddy names (separated by commas):"), QStringLiteral("player5"));
        w.findChild<QPushButton*>(QStringLiteral("editBuddies"))->click();
        auto refresh = [&] {
            w.action(QStringLiteral("refreshAll"))->trigger();
            return Peers::waitFor(
                [&] {
                    return !w.engine()->running() && w.engine()->echoesPending() == 0
                        && w.action(QStringLiteral("refreshAll"))->isEnabled();
                },
                10000);
        };
        QVERIFY(refresh());
        // The call comes back to this same process through the event loop, so it may arrive after
        // the refresh has ended.
        QVERIFY(Peers::waitFor([&] { return !m_service.summaries.isEmpty(); }, 3000));
        QCOMPARE(m_service.summaries, QStringList{QStringLiteral("Buddies playing")});
        QCOMPARE(m_service.bodies, QStringList{QStringLiteral("Player5 on &lt;b&gt;Mid&lt;/b&gt;")});   // shown as sent
        // The same finding again tells nothing new; in sight, the status line says it instead.
        QVERIFY(refresh());
        // A second notification would also arrive late; without this pause the count could be
        // checked before it came.
        QTest::qWait(200);
        QCOMPARE(m_service.summaries.size(), 1);
        TestPrompts::end(prompts);
    }
};

QTEST_MAIN(TestBrowserNotice)
#include "test_browser_notice.moc"
