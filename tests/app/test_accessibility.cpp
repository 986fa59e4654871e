// Loading a list with accessibility on (a screen reader's case): every stored line selects the
// last line of the hidden list, which must stay cheap, and Cancel must get through.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "serverlist/ListDownload.h"
#include "support/Peers.h"
#include "support/ScriptedEcho.h"
#include "support/TestWindow.h"
#include <QAccessible>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

class TestAccessibility : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;

private slots:
    void init()
    {
        m_w = TestWindow::open(m_prompts);
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w));
    }
    void cleanup() { TestWindow::close(m_w, m_prompts); }

    void bridgeIsOn()
    {
        // The bus launcher may register after the program starts (a loaded machine): Qt connects
        // when the bus appears, so the bridge comes on a moment later. The tests below need it.
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "accessibility is not active: no bus, or not forced on",
                                  10000);
    }

    void loadingIsLinear()
    {
        // 4,000 lines took 30 s once; the cost per line must not grow with the list.
        auto load = [this](int lines) {
            Peers::ListServer server(lines);
            programState().ListUrl = server.url();
            QElapsedTimer t;
            t.start();
            if (m_w->listDownload().connectToList())
                return qint64(-1);
            if (!Peers::waitFor([] { return !programState().DownloadActive; }, 120000))
                return qint64(-1);
            return m_w->controls().lbHost->count() == lines ? t.elapsed() : qint64(-1);
        };
        const qint64 small = load(10000);
        const qint64 large = load(100000);
        qInfo("10,000 lines in %lld ms, 100,000 in %lld ms", static_cast<long long>(small),
              static_cast<long long>(large));
        QVERIFY(small >= 0 && large >= 0);
        // Ten times the lines: a quadratic load takes a hundred times as long, a linear one about ten
        // (up to thirty on a busy machine, where the small run's time is mostly noise).
        QVERIFY2(large < 40 * std::max<qint64>(small, 100), "loading grows faster than the list");
        QVERIFY(large < 20000);
    }

    void cancelGetsThrough()
    {
        ScriptedEcho echo;
        Peers::ListServer endless;
        m_w->controls().Text1->setEditText(endless.url());
        bool pressed = false;
        QElapsedTimer sincePress;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, m_w, [&] {
            if (!pressed && m_w->controls().lbHost->count() > 2000) {
                pressed = true;
                sincePress.start();
                m_w->Command1_Click();
            }
        });
        poll.start(10);
        m_w->Command2_Click();
        QVERIFY(pressed);
        qInfo("the run ended %lld ms after Cancel", static_cast<long long>(sincePress.elapsed()));
        QVERIFY(sincePress.elapsed() < 1000);
        QCOMPARE(m_w->controls().Statusbar->text(), QStringLiteral("Done..."));
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
