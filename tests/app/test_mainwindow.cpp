/*
 * Checks the main window from outside: its state after loading, headings over a fixed-pitch list,
 * the ping mode menu, sorted rows and their records, and closing. init() opens and shows a new
 * window for each test, and cleanup() closes it. The working directory is an empty temporary one,
 * so no favourites file is found. A run is imitated by enabling Command1, which the handlers take
 * as the sign that one is going on.
 */
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "widgets/ListBox.h"
#include "state/Wait.h"
#include "state/IntervalTimer.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;

private slots:
    void initTestCase() { QVERIFY(QDir::setCurrent(m_dir.path())); }
    void init()
    {
        m_w = TestWindow::open(m_prompts);
        m_w->show();
    }
    void cleanup() { TestWindow::close(m_w, m_prompts); }

    void initialState()
    {
        MainControls& c = m_w->controls();
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tarvenix"));
        QCOMPARE(m_w->centralWidget()->size(), QSize(674, 451));
        QCOMPARE(c.txIPAddress->text(), QStringLiteral("200.200.200.100"));
        QVERIFY(!c.txIPAddress->isEnabled());
        QCOMPARE(c.Text4->text(), QStringLiteral("230"));
        QCOMPARE(c.txTTL->text(), QStringLiteral("90"));
        QCOMPARE(c.Text1->currentText(), QStringLiteral("http://q2servers.com/?raw=1"));
        QCOMPARE(c.Text1->count(), 2);
        QCOMPARE(c.Text1->itemText(1), QStringLiteral("http://q2servers.com/"));
        QCOMPARE(c.Statusbar->text(), QStringLiteral(" "));
        QVERIFY(c.Command2->isEnabled() && c.Command8->isEnabled());
        for (QPushButton* b : {c.Command1, c.cmAddFav, c.Command7, c.Command6})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(c.mnuqp[0]->isChecked() && !c.mnuqp[1]->isChecked());
        QVERIFY(!c.lbHops->isVisible() && !c.Shape1->isVisible() && !c.Shape2->isVisible());
        QCOMPARE(programState().QueryStage, 1);
        QCOMPARE(c.Timer1->interval(), 1000);
        QCOMPARE(c.lbFav->count(), 0);   // no favourites file: nothing, and no message
        QCOMPARE(c.Command1->toolTip(), QStringLiteral("Cancel Refresh"));
        QCOMPARE(c.Command7->toolTip(), QStringLiteral("Do traceroute on server."));
    }

    void headingsStandOverTheirColumns()
    {
        MainControls& c = m_w->controls();
        // Each heading within half a pixel of where its column's first character is drawn: the
        // list's own text rectangle and the font's exact advance of the characters before it.
        QVERIFY(QFontInfo(c.List1->font()).fixedPitch());
        const QFontMetricsF fm(c.List1->font());
        const QString line = QStringLiteral("0").repeated(90);
        const qreal columnZero = m_w->Label10->x();
        // The position, counted from 1, of each column's first character in the row. The ping
        // takes 1 to 3 and a separator 4 to 6, so the address starts at 7; its 22 characters and
        // another separator put the name at 32.
        const std::pair<const QLabel*, int> headings[] = {{m_w->Label12, 7}, {m_w->Label11, 32}, {c.lbHops, 62},
                                                          {m_w->Label8, 68}, {m_w->Label13, 75}, {m_w->Label9, 86}};
        for (const auto& [label, pos] : headings) {
            // Takes the characters before the column: six for position 7. At 8 pixels each, that
            // heading belongs 48 pixels to the right of Label10.
            const qreal drawn = columnZero + fm.horizontalAdvance(line.left(pos - 1));
            QVERIFY2(
                qAbs(label->x() - drawn) <= 0.5 + 1e-9,
                qPrintable(
                    QStringLiteral("%1 at %2, its column at %3").arg(label->objectName()).arg(label->x()).arg(drawn)));
        }
        QCOMPARE(c.Statusbar->font().pointSizeF(), 9.75);
    }

    void pingModeHasExactlyOneChecked()
    {
        MainControls& c = m_w->controls();
        c.mnuqp[1]->trigger();
        QVERIFY(!c.mnuqp[0]->isChecked() && c.mnuqp[1]->isChecked());
        c.mnuqp[1]->trigger();   // choosing the checked one again keeps it checked
        QVERIFY(!c.mnuqp[0]->isChecked() && c.mnuqp[1]->isChecked());
        c.mnuqp[0]->trigger();
        QVERIFY(c.mnuqp[0]->isChecked() && !c.mnuqp[1]->isChecked());
    }

    void sortedLinesKeepTheirRecords()
    {
        MainControls& c = m_w->controls();
        ProgramState& s = programState();
        const QStringList lines{QStringLiteral("120 - b"), QStringLiteral("007 - a"), QStringLiteral("045 - C"),
                                QStringLiteral("045 - c"), QStringLiteral("099 - d")};
        for (const QString& line : lines) {
            ServerRecord r;
            r.name = line;
            s.appendServer(r);
            // addSorted() returns the row where the line landed. ServerCount right after the
            // append is the new record's index, and stored with the row it still leads there when
            // later lines push the row down.
            ListBox::setItemData(c.List1, ListBox::addSorted(c.List1, line), s.ServerCount);
        }
        QStringList order;
        for (int i = 0; i < c.List1->count(); ++i) {
            order << c.List1->item(i)->text();
            // Each record was named after its line, so equal texts show that row and record still
            // belong together.
            QCOMPARE(s.ServerTable[ListBox::itemData(c.List1, i)].name, c.List1->item(i)->text());
        }
        QCOMPARE(order,
                 (QStringList{QStringLiteral("007 - a"), QStringLiteral("045 - C"), QStringLiteral("045 - c"),
                              QStringLiteral("099 - d"), QStringLiteral("120 - b")}));
    }

    void serverInfoEnabledByRowClickOnlyWhenIdleOrCancelled()
    {
        MainControls& c = m_w->controls();
        c.List1->addItem(QStringLiteral("007 - row"));
        c.Command1->setEnabled(true);   // as during a run
        m_w->List1_Click();
        QVERIFY(!c.Command6->isEnabled());
        // After the cancel the row click may enable the button, although the run has not been
        // marked as over.
        m_w->Command1_Click();
        m_w->List1_Click();
        QVERIFY(c.Command6->isEnabled());
        c.Command6->setEnabled(false);
        c.Command1->setEnabled(false);
        // The idle case needs the flag cleared by hand: the cancel above would enable the button
        // by itself and hide a failure.
        programState().CancelFlag = 0;
        m_w->List1_Click();
        QVERIFY(c.Command6->isEnabled());
    }

    void closeRefusedDuringRunAcceptedAfterCancel()
    {
        MainControls& c = m_w->controls();
        c.Command1->setEnabled(true);
        QVERIFY(!m_w->close());
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tarvenix - CAN'T CLOSE BEFORE CANCEL!"));
        // A refused close must leave the flag alone, since setting it would end the waits of the
        // run that goes on.
        QVERIFY(!Wait::closing());
        m_w->Command1_Click();
        QVERIFY(m_w->close());
        QVERIFY(Wait::closing());
        // The accepted close does not put the title back.
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tarvenix - CAN'T CLOSE BEFORE CANCEL!"));
    }

    void exitMenuRaisesTheCloseRequest()
    {
        m_w->mnuExit->trigger();
        QVERIFY(!m_w->isVisible());
        QVERIFY(Wait::closing());
    }

    void closingEndsAWaitAndTheProgram()
    {
        // A handler waits as a run would; the window closes meanwhile; the event loop must end too.
        QElapsedTimer t;
        bool waitEnded = false;
        QTimer::singleShot(0, [&] {
            // The condition stays true, so nothing but the closing flag can end this wait.
            Wait::waitWhile([] { return true; });
            waitEnded = true;
        });
        QTimer::singleShot(200, [&] { m_w->close(); });
        QTimer::singleShot(5000, [] { qApp->exit(3); });   // a bound, should the close not end it
        t.start();
        const int rc = qApp->exec();
        // An exit code of 3 would mean that the 5 second bound ended the loop and not the close.
        QCOMPARE(rc, 0);
        QVERIFY(waitEnded);
        // The close comes at 200 ms, which leaves one second for the wait and the event loop to
        // end.
        QVERIFY(t.elapsed() < 1200);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
