// Splash, About, Help and "Update Master List".
#include "about/HelpViewer.h"
#include "about/frmSplash.h"
#include "app/frmZentrova.h"
#include "app/state/ProgramState.h"
#include "app/state/Wait.h"
#include "support/ScriptedPrompts.h"
#include "app/state/VbTimer.h"
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestAbout : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;

private slots:
    void init()
    {
        resetProgramState();
        Wait::setClosing(false);
        m_prompts = new ScriptedPrompts;
    }
    void cleanup()
    {
        QVERIFY2(m_prompts->unexpected.isEmpty(), qPrintable(m_prompts->unexpected.join(QLatin1Char('|'))));
        delete m_prompts;
        if (HelpViewer* h = HelpViewer::current())
            delete h;
    }

    void splashShowsAboutTwoSecondsOrUntilAClick()
    {
        {
            frmZentrova w(programState());
            w.setSplashAtStart(true);
            QElapsedTimer t;
            t.start();
            w.Form_Load();
            QVERIFY2(t.elapsed() >= 1900 && t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
            QVERIFY(!w.splash() || !w.splash()->isVisible());
            QCOMPARE(w.Timer2->interval(), 0);
        }
        resetProgramState();
        frmZentrova w(programState());
        w.setSplashAtStart(true);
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
        QCOMPARE(std::count_if(tops.begin(), tops.end(),
                               [](QWidget* x) { return qobject_cast<frmSplash*>(x) && x->isVisible(); }), 1);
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
        QTest::keyClick(w.controls().Text4, Qt::Key_F1);
        QCOMPARE(HelpViewer::current()->topic(), 18);
        w.mnuContents->trigger();
        QCOMPARE(HelpViewer::current()->topic(), 0);
    }

    void missingHelpFileShowsNothing()
    {
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Zentrova.hlp");
        const QString moved = beside + QStringLiteral(".away");
        const bool had = QFile::rename(beside, moved);
        struct Back { QString a, b; bool had; ~Back() { if (had) QFile::rename(b, a); } } back{beside, moved, had};
        frmZentrova w(programState());
        w.mnuContents->trigger();
        QVERIFY(!HelpViewer::current());
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
