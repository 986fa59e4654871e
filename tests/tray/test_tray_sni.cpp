// The tray under a StatusNotifierItem host on a private session bus: such trays deliver no
// double click, so the icon's menu and a middle click must bring the hidden window back.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "state/Wait.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include "launch/frmLaunch.h"
#include "tray/TrayMode.h"
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Moves the host's hands; waits in the event loop, so the program answers the host meanwhile.
QString host(const QString& what)
{
    const QString name = QStringLiteral("test-host");
    struct Disconnect {
        QString name;
        ~Disconnect() { QDBusConnection::disconnectFromBus(name); }
    } disconnect{name};
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("io.tarvenix.TestHost"), QStringLiteral("/TestHost"),
                                                    QStringLiteral("io.tarvenix.TestHost"), QStringLiteral("Do"));
    m << what;
    QDBusPendingReply<QString> reply = bus.asyncCall(m, 10000);
    QDBusPendingCallWatcher watcher(reply);
    QSignalSpy done(&watcher, &QDBusPendingCallWatcher::finished);
    if (!reply.isFinished() && !done.wait(12000))
        return QStringLiteral("no answer");
    return reply.isError() ? reply.error().message() : reply.value();
}
}

class TestTraySni : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;

    void iconize()
    {
        m_w->mnuIconize->trigger();
        QTRY_VERIFY(!m_w->isVisible());
        QVERIFY(m_w->trayMode()->iconVisible());
        QTRY_VERIFY_WITH_TIMEOUT(host(QStringLiteral("menu")) != QLatin1String("no item"), 5000);
    }

private slots:
    void init()
    {
        m_w = TestWindow::open(m_prompts);
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w));
    }
    void cleanup() { TestWindow::close(m_w, m_prompts); }

    void theTrayIsThere() { QVERIFY(QSystemTrayIcon::isSystemTrayAvailable()); }

    void restoreFromTheIconsMenu()
    {
        iconize();
        QCOMPARE(host(QStringLiteral("menu")), QStringLiteral("Restore|Exit"));
        QCOMPARE(host(QStringLiteral("click:Restore")), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(m_w->isVisible(), 5000);
        QVERIFY(!m_w->trayMode()->iconVisible());
    }

    void middleClickRestores()
    {
        iconize();
        QCOMPARE(host(QStringLiteral("middle")), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(m_w->isVisible(), 5000);
        QVERIFY(!m_w->trayMode()->iconVisible());
    }

    void leftClickStillOpensTheLauncher()
    {
        iconize();
        QCOMPARE(host(QStringLiteral("activate")), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(m_w->launcher() && m_w->launcher()->isVisible(), 5000);
        QVERIFY(!m_w->isVisible());
        delete m_w->launcher();
    }

    void exitFromTheIconsMenuEndsTheProgram()
    {
        iconize();
        // "Exit" closes the main window, which ends every event loop of the program, the one
        // that waits for the host's answer among them.
        QTimer::singleShot(0, [] { host(QStringLiteral("click:Exit")); });
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        fallback.start(8000);
        const bool ended = QCoreApplication::exec() == 0;
        QVERIFY2(ended, "the program did not end");
        QVERIFY(Wait::closing());
        QVERIFY(!m_w->trayMode()->iconVisible());
    }
};

QTEST_MAIN(TestTraySni)
#include "test_tray_sni.moc"
