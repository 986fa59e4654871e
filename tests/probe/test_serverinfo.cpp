// "Server Info": the status query against simulated servers and the text it shows.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "widgets/ListBox.h"
#include "state/Wait.h"
#include "net/ZentrovaMod.h"
#include "probe/ServerStatus.h"
#include "probe/frmServinfo.h"
#include "support/Peers.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Four characters of code 255, for the four 0xFF bytes that open a connectionless Quake 2 packet.
const QString H = QString(4, QChar(255));
}

class TestServerInfo : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;

    // Puts a server in both the program state and List1, and selects its row. The append comes
    // first because the row's item data is the count after it, so the first server gets 1.
    void addServer(const QString& address, int port)
    {
        ServerRecord r;
        r.address = ZentrovaMod::AddrToLong(address);
        r.port = port;
        programState().appendServer(r);
        QListWidget* l = m_w->controls().List1;
        const int row = ListBox::addSorted(l, QStringLiteral("000 - ") + address);
        ListBox::setItemData(l, row, programState().ServerCount);
        l->setCurrentRow(row);
    }
    // Runs "Server Info" and returns the text its window showed ("" when none opened).
    QString showInfo()
    {
        QString shown;
        QTimer poll;
        // Command6_Click returns only after its modal window has closed, so the timer reads and
        // closes that window from inside the modal event loop. It has to be running before the
        // click.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* w = qobject_cast<frmServinfo*>(QApplication::activeModalWidget())) {
                // Read before Command1 closes the window. A wrong window style replaces the text,
                // which makes the caller's comparison fail.
                shown = w->Text1->toPlainText();
                // A fixed tool window.
                if (!(w->windowFlags() & Qt::Tool) || w->minimumSize() != w->maximumSize())
                    shown = QStringLiteral("<a sizable window>");
                w->Command1->click();
            }
        });
        poll.start(20);
        m_w->Command6_Click();
        return shown;
    }

private slots:
    void init() { m_w = TestWindow::open(m_prompts); }
    void cleanup() { TestWindow::close(m_w, m_prompts); }

    void infoText_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("text");
        const QString p = H + QStringLiteral("print\n");
        // Backslashes split the first line into name=value pairs; the lines below it pass through
        // with CR LF ends.
        QTest::newRow("arena")
            << p + "\\hostname\\Arena\\maxclients\\8\n10 50 \"Bob\"\n5 80 \"Al\"\n"
            << "SERVER STATUS:\r\nhostname=Arena\r\nmaxclients=8\r\n\r\nPLAYER STATUS:\r\n10 50 \"Bob\"\r\n5 80 \"Al\"\r\n";
        // A last name without a value ends its line right before PLAYER STATUS, where complete
        // pairs are followed by an empty line.
        QTest::newRow("odd number of fields") << p + "\\a\\1\\b\n"
                                              << "SERVER STATUS:\r\na=1\r\nb\r\nPLAYER STATUS:\r\n";
        // The header is 4 + 6 = 10 characters, so left(10) keeps all of it. With no line feed
        // after it, the whole rest counts as player text.
        QTest::newRow("no line feed") << p.left(10) + "\\a\\1 player"
                                      << "SERVER STATUS:\r\n\r\nPLAYER STATUS:\r\n\\a\\1 player";
        // The tab and character 200 are dropped from the server fields, which turns the value into
        // Arena, but stay in the player lines.
        QTest::newRow("outside 32 to 128")
            << p + QStringLiteral("\\host\\A\tr") + QChar(200) + "ena\n1 2 \"B\tob" + QChar(200) + "\"\n"
            << QStringLiteral("SERVER STATUS:\r\nhost=Arena\r\n\r\nPLAYER STATUS:\r\n1 2 \"B\tob") + QChar(200)
                + "\"\r\n";
        QTest::newRow("markup stays text") << p + "\\hostname\\<b>x</b>\n"
                                           << "SERVER STATUS:\r\nhostname=<b>x</b>\r\n\r\nPLAYER STATUS:\r\n";
    }
    void infoText()
    {
        QFETCH(QString, reply);
        QFETCH(QString, text);
        QCOMPARE(ServerStatus::infoText(reply), text);
    }

    void noSelection()
    {
        m_prompts->expect(QStringLiteral("Pick a server from the list first."));
        m_w->Command6_Click();
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown[0].caption, QStringLiteral("Zentrova"));
    }

    void againstASimulatedServer()
    {
        Peers::Q2SimServers sim;
        QVERIFY(sim.start(
            {QStringLiteral("127.0.0.7:27920;name=Arena;map=q2dm1;max=8;player=10 50 \"Bob\";player=5 80 \"Al\"")}));
        addServer(QStringLiteral("127.0.0.7"), 27920);
        const QString shown = showInfo();
        // The text edit hands back plain line feeds, so the CR LF pairs of infoText do not appear
        // here.
        QVERIFY2(shown.startsWith(QStringLiteral("SERVER STATUS:\nhostname=Arena\nmapname=q2dm1\nmaxclients=8\n")),
                 qPrintable(shown));
        QVERIFY(shown.endsWith(QStringLiteral("\n\nPLAYER STATUS:\n10 50 \"Bob\"\n5 80 \"Al\"\n")));
        QCOMPARE(m_w->controls().txIPAddress->text(), QStringLiteral("127.0.0.7"));
        QCOMPARE(programState().QueryStage, 99);
    }

    void silentServerShowsNothing()
    {
        Peers::Q2SimServers sim;
        QVERIFY(sim.start({QStringLiteral("127.0.0.7:27921;silent")}));
        addServer(QStringLiteral("127.0.0.7"), 27921);
        QElapsedTimer t;
        t.start();
        QCOMPARE(showInfo(), QString());
        // The query waits at least a second for an answer, then gives up without opening a window.
        QVERIFY(t.elapsed() >= 1000 && t.elapsed() < 2500);
    }
};

QTEST_MAIN(TestServerInfo)
#include "test_serverinfo.moc"
