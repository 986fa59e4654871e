// Splash, About, Help and "Update Master List".
#include "about/HelpViewer.h"
#include "about/frmSplash.h"
#include "app/frmZentrova.h"
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/SourcesBar.h"
#include "browser_ui/ServerDetails.h"
#include <QTreeWidget>
#include <QCheckBox>
#include <QTableView>
#include "state/ProgramState.h"
#include "state/Wait.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include "state/IntervalTimer.h"
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QPushButton>
#include <QTemporaryDir>
#include <QAbstractTextDocumentLayout>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

// Each test builds its own main window on the shared program state. The scripted prompts are set
// up before a test and ended after it, and a help viewer still open is deleted then, because
// HelpViewer::current() is found without a window and would otherwise carry over to the next test.
class TestAbout : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;

private slots:
    void init() { TestPrompts::begin(m_prompts); }
    void cleanup()
    {
        TestPrompts::end(m_prompts);
        // missingHelpFileShowsNothing expects current() to be null, which holds only if no earlier
        // test leaves its viewer behind.
        if (HelpViewer* h = HelpViewer::current())
            delete h;
    }

    // Form_Load returns only when the splash is over, so its running time is the time the splash
    // was up. The first window lets it run out, the second has it clicked away.
    void splashShowsAboutTwoSecondsOrUntilAClick()
    {
        {
            frmZentrova w(programState());
            w.setSplashAtStart(true);
            QElapsedTimer t;
            t.start();
            w.Form_Load();
            // The lower bound leaves 100 ms for timers that fire a little early, the upper one a
            // second for a busy machine.
            QVERIFY2(t.elapsed() >= 1900 && t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
            QVERIFY(!w.splash() || !w.splash()->isVisible());
            QCOMPARE(w.Timer2->interval(), 0);
        }
        // The splash counts in the shared state, so the second window needs the default values
        // back to start as the first one did.
        resetProgramState();
        frmZentrova w(programState());
        w.setSplashAtStart(true);
        // Queued before Form_Load, because that call does not return while the splash is up; the
        // click is delivered by the event loop running inside it.
        QTimer::singleShot(200, [&] {
            QVERIFY(w.splash() && w.splash()->isVisible());
            QCOMPARE(w.splash()->lblVersion->text(), QStringLiteral("Version 1.1.1"));
            QCOMPARE(w.splash()->lblPlatform->text(), QStringLiteral("Win95"));
            QTest::mouseClick(w.splash()->imgLogo, Qt::LeftButton);
        });
        QElapsedTimer t;
        t.start();
        w.Form_Load();
        w.show();
        // Far below the 1900 ms of the full splash, so the click at 200 ms must have ended it.
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(programState().SplashCount, 5);
        QVERIFY(w.isVisible());
    }

    void aboutIsOneWindowAndAKeyClosesIt()
    {
        frmZentrova w(programState());
        w.mnuabout->trigger();
        frmSplash* first = w.splash();
        QVERIFY(first && first->isVisible());
        w.mnuabout->trigger();
        QCOMPARE(w.splash(), first);
        const auto tops = QApplication::topLevelWidgets();
        // Counts the visible splash windows among all top-level ones, which would also find a
        // second one that splash() no longer points to.
        QCOMPARE(std::count_if(tops.begin(), tops.end(),
                               [](QWidget* x) { return qobject_cast<frmSplash*>(x) && x->isVisible(); }),
                 1);
        QTest::mouseClick(first->Label2, Qt::LeftButton);   // the last label does not close it
        QVERIFY(first->isVisible());
        QTest::keyClick(first, Qt::Key_Space);
        QVERIFY(!first->isVisible());
    }

    void updateMasterList()
    {
        frmZentrova w(programState());
        m_prompts->expect(QStringLiteral("not available yet"));
        w.mnuupdmaster->trigger();
        QCOMPARE(m_prompts->shown[0].caption, QStringLiteral("Zentrova"));
    }

    void f1OnRefreshListOpensTopic14()
    {
        QVERIFY(!HelpViewer::findHelpFile().isEmpty());   // beside the program
        frmZentrova w(programState());
        w.show();
        w.controls().Command2->setFocus();
        QTest::keyClick(w.controls().Command2, Qt::Key_F1);
        QVERIFY(HelpViewer::current());
        QCOMPARE(HelpViewer::current()->topic(), 14);
        QVERIFY(HelpViewer::current()->browser->toPlainText().contains(QStringLiteral("Refresh List and Fav Refresh")));
        // The viewer is already open here; the second F1 changes the topic it shows.
        QTest::keyClick(w.controls().Text4, Qt::Key_F1);
        QCOMPARE(HelpViewer::current()->topic(), 18);
        w.mnuContents->trigger();
        QCOMPARE(HelpViewer::current()->topic(), 0);
    }

    void f1InTheBrowserOpensItsTopicsAndTheStartLinksToThem()
    {
        QTemporaryDir home;
        // Both variables are set before the windows are made, so that the browser's settings and
        // last results go to the temporary folder and not to the user's own.
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
        frmZentrova w(programState());
        w.show();
        BrowserWindow* b = w.openBrowser();
        QVERIFY(QTest::qWaitForWindowExposed(b));
        b->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(b));
        const struct {
            QWidget* focus;
            int topic;
        } cases[] = {
            {b->sourcesBar()->quickFilter, 103}, {b->table(), 102},
            {b->sourcesBar()->listUrl, 101},     {b->sourcesBar()->buddiesOnly, 104},
            {b->details()->players(), 100},   // a part without a topic of its own: the browser's
        };
        for (const auto& c : cases) {
            c.focus->setFocus();
            QTest::keyClick(c.focus, Qt::Key_F1);
            QVERIFY(HelpViewer::current());
            QCOMPARE(HelpViewer::current()->topic(), c.topic);
            // The help window may have become the active one; the browser is brought back so that
            // the next box can take the focus and the key.
            b->activateWindow();
        }
        // The start of the document links to every topic of the browser, and each is there.
        const QString html = HelpViewer::current()->browser->toHtml();
        for (int topic = 100; topic <= 108; ++topic) {
            // A link needs both halves, the href at the start and the anchor it jumps to; the two
            // checks name the topic that lacks one.
            QVERIFY2(html.contains(QStringLiteral("href=\"#topic%1\"").arg(topic)), qPrintable(QString::number(topic)));
            QVERIFY2(html.contains(QStringLiteral("name=\"topic%1\"").arg(topic)), qPrintable(QString::number(topic)));
        }
        HelpViewer::current()->browser->scrollToAnchor(QStringLiteral("topic0"));
        HelpViewer::current()->close();
    }

    void everyTopicHasItsHeadingAtTheTop()
    {
        frmZentrova w(programState());
        w.show();
        QSet<int> topics;
        // The topic numbers are kept as a dynamic property on the window's objects, so a newly
        // added control with a topic is checked here without a change to this test.
        for (QObject* o : w.findChildren<QObject*>()) {
            const QVariant v = o->property(HelpViewer::TopicProperty);
            // property() gives an invalid QVariant where the property was never set; without this
            // check such objects would add topic 0.
            if (v.isValid())
                topics.insert(v.toInt());
        }
        // Two topics known to be there, so that a collection that found nothing does not pass.
        QVERIFY(topics.contains(13) && topics.contains(25));
        HelpViewer* viewer = HelpViewer::open(&w, 0);
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        // And every topic of the document, the last ones among them.
        for (QTextBlock b = viewer->browser->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                for (const QString& name : it.fragment().charFormat().anchorNames())
                    if (name.startsWith(QLatin1String("topic")) && name != QLatin1String("topic0"))
                        topics.insert(name.mid(5).toInt());
        QVERIFY(topics.contains(30));
        for (int topic : topics) {
            // Each topic is shown in the same viewer, so the scroll position left by the one
            // before must not matter either.
            viewer->showTopic(topic);
            // The block that holds the anchor, and where the document lays it out.
            const QString anchor = QStringLiteral("topic%1").arg(topic);
            QTextDocument* doc = viewer->browser->document();
            // Stays at -1 until the anchor is found, which ends the outer loop and tells a missing
            // anchor from one at the very top, where the value is 0.
            qreal top = -1;
            for (QTextBlock b = doc->begin(); b.isValid() && top < 0; b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it)
                    if (it.fragment().charFormat().anchorNames().contains(anchor))
                        top = doc->documentLayout()->blockBoundingRect(b).top();
            QVERIFY2(top >= 0, qPrintable(anchor + QStringLiteral(" has no anchor")));
            // The scroll value is a whole number and the layout position is not, hence the two
            // pixels allowed.
            QVERIFY2(qAbs(viewer->browser->verticalScrollBar()->value() - top) <= 2,
                     qPrintable(QStringLiteral("%1 at %2, shown from %3")
                                    .arg(anchor)
                                    .arg(top)
                                    .arg(viewer->browser->verticalScrollBar()->value())));
        }
    }

    void f1OnTheOptionsMenuOpensTopic25()
    {
        frmZentrova w(programState());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QMenu* options = w.findChild<QMenu*>(QStringLiteral("mnuOptions"));
        QVERIFY(options);
        options->popup(w.mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(options));
        // With no entry highlighted, F1 asks about the menu itself and not about one of its
        // entries.
        options->setActiveAction(nullptr);
        QTest::keyClick(options, Qt::Key_F1);
        QVERIFY(HelpViewer::current());
        QCOMPARE(HelpViewer::current()->topic(), 25);
        options->close();
    }

    void missingHelpFileShowsNothing()
    {
        QTemporaryDir dir;
        // The first place searched is relative to the current folder, so an empty folder rules it
        // out; the copy beside the program is renamed below.
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Zentrova.hlp");
        const QString moved = beside + QStringLiteral(".away");
        // False when there is no file beside the program, and then nothing is renamed back.
        const bool had = QFile::rename(beside, moved);
        struct Back {
            QString a, b;
            bool had;
            // Runs on each way out of the test, also when a QVERIFY returns early, so that the
            // tests which need the help document find it again.
            ~Back()
            {
                if (had)
                    QFile::rename(b, a);
            }
        } back{beside, moved, had};
        frmZentrova w(programState());
        w.mnuContents->trigger();
        QVERIFY(!HelpViewer::current());
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
