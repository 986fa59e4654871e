// The panel's edge, the launcher against simulated servers, and the tray activations.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "state/IntervalTimer.h"
#include "state/Wait.h"
#include "favorites/FavoritesStore.h"
#include "launch/frmLaunch.h"
#include "net/ZentrovaMod.h"
#include "support/Peers.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include "tray/Iconize.h"
#include "tray/TrayMode.h"
#include "tray/frmsrvpop.h"
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using Iconize::Rect;
// Lets a Rect be used as a test data column, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(Iconize::Rect)

class TestTray : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;
    Peers::Q2SimServers m_sim;

    // Replaces the whole favourites list, keeping addresses and descriptions in two list boxes
    // filled pair by pair.
    void favourites(const QList<QPair<QString, QString>>& list)
    {
        MainControls& c = m_w->controls();
        c.lbFav->clear();
        c.lbFavDesc->clear();
        for (const auto& [address, description] : list)
            FavoritesStore::appendPair(c.lbFav, c.lbFavDesc, address, description);
    }

private slots:
    void initTestCase()
    {
        // The first server has players to show, the second replies only after 1500 ms so that a
        // query can be caught waiting, and the third sits on another address.
        QVERIFY(m_sim.start(
            {QStringLiteral("127.0.0.8:27910;name=My Server;map=q2dm1;max=8;player=10 50 \"Bob\";player=5 80 \"Al\""),
             QStringLiteral("127.0.0.8:27950;name=<b>x</b><img src=y>;delay=1500"),
             QStringLiteral("127.0.0.9:27910;name=Named Host")}));
    }
    void init() { m_w = TestWindow::open(m_prompts); }
    void cleanup()
    {
        // The launcher is reached through the window, so it has to be deleted before close()
        // deletes the window.
        if (frmLaunch* l = m_w->launcher())
            delete l;
        TestWindow::close(m_w, m_prompts);
    }

    void taskbarEdge_data()
    {
        QTest::addColumn<Rect>("rect");
        QTest::addColumn<QString>("edge");
        // Rectangles are left, top, right, bottom: this one spans the width of a 1024-pixel screen
        // from y 740 downwards, reaching 2 pixels past its sides.
        QTest::newRow("bottom") << Rect{-2, 740, 1026, 770} << "BOTTOM";
        QTest::newRow("top") << Rect{-2, -2, 1026, 28} << "TOP";
        QTest::newRow("left") << Rect{-2, -2, 62, 770} << "LEFT";
        QTest::newRow("right") << Rect{962, -2, 1026, 770} << "RIGHT";
        // Its left and top are both above zero and it is wider than high (1024 by 28); TOP is
        // expected here, although the "bottom" row has the same top of 740.
        QTest::newRow("positive left and top, wide") << Rect{1024, 740, 2048, 768} << "TOP";
        QTest::newRow("zero") << Rect{0, 0, 0, 0} << "";
    }
    void taskbarEdge()
    {
        QFETCH(Rect, rect);
        QTEST(Iconize::TaskbarEdge(rect), "edge");
    }

    void launcherPlacement()
    {
        // The work area leaves the panel out, so its edges are where the launcher is placed: for
        // BOTTOM its corner is at 1024 - 129 = 895 and 740 - 62 = 678.
        const Rect work{0, 0, 1024, 740};
        const QSize s(129, 62);
        QCOMPARE(Iconize::launcherPosition("BOTTOM", work, s, {}), QPoint(1024 - 129, 740 - 62));
        QCOMPARE(Iconize::launcherPosition("RIGHT", Rect{0, 0, 962, 768}, s, {}), QPoint(962 - 129, 768 - 62));
        QCOMPARE(Iconize::launcherPosition("TOP", Rect{0, 28, 1024, 768}, s, {}), QPoint(1024 - 129, 28));
        QCOMPARE(Iconize::launcherPosition("LEFT", Rect{62, 0, 1024, 768}, s, {}), QPoint(62, 768 - 62));
        // With no edge name the position passed in last is returned unchanged.
        QCOMPARE(Iconize::launcherPosition("", work, s, {5, 6}), QPoint(5, 6));
        // No panel edge: beside the icon, above it, right edges aligned; else below; on screen.
        const Rect screen{0, 0, 1024, 768};
        // The icon's right edge is 900 + 24 = 924, so the launcher starts at 795, and its top is
        // 62 above the icon at 678.
        QCOMPARE(Iconize::launcherBeside(QRect(900, 740, 24, 24), {}, screen, s), QPoint(924 - 129, 740 - 62));
        // Above the icon would be 2 - 62 = -60, off the screen, so it goes below at 2 + 24 = 26.
        QCOMPARE(Iconize::launcherBeside(QRect(900, 2, 24, 24), {}, screen, s), QPoint(924 - 129, 26));
        // Aligning right edges would give 26 - 129 = -103, which is held at the screen's left
        // edge, 0.
        QCOMPARE(Iconize::launcherBeside(QRect(2, 740, 24, 24), {}, screen, s), QPoint(0, 740 - 62));
        // Without an icon rectangle the point counts as an icon one pixel wide, hence the right
        // edge at 1021.
        QCOMPARE(Iconize::launcherBeside(QRect(), QPoint(1020, 760), screen, s), QPoint(1021 - 129, 760 - 62));
        // A point outside the screen is brought back to the nearest place where the whole launcher
        // fits.
        QCOMPARE(Iconize::launcherBeside(QRect(), QPoint(3000, -50), screen, s), QPoint(1024 - 129, 0));
        QCOMPARE(TrayMode::tipText(), QStringLiteral("Zentrova 1.1"));
    }

    void popupFollowsItsSize()
    {
        frmsrvpop pop;
        pop.show();
        // The text box may take its new size only once events have run, so the comparison below
        // retries.
        pop.resize(300, 200);
        // The text box fills the client area: no empty band under it, framed or not.
        QTRY_COMPARE(pop.Text1->geometry(), pop.rect());
        QCOMPARE(pop.rect().size(), QSize(300, 200));
    }

    void launcherSizes()
    {
        favourites({{"127.0.0.8", ""}, {"127.0.0.8:27910", "Clan server"}, {"127.0.0.9", "9 lives"}});
        frmLaunch three(programState(), m_w->controls());
        // One button needs 930 twips and each further one 545, so three need 2020.
        QCOMPARE(three.heightTwips(), 930 + 2 * 545);
        // At 15 twips to the pixel, adding 7 before dividing rounds to the nearest: 2027 / 15
        // gives 135.
        QCOMPARE(three.height(), (930 + 2 * 545 + 7) / 15);
        QCOMPARE(three.cmdLaunch.size(), 3);
        // Each position is rounded on its own before subtracting: 1337 / 15 = 89 and 247 / 15 =
        // 16, a distance of 73.
        QCOMPARE(three.cmdLaunch[2]->y() - three.cmdLaunch[0]->y(), (240 + 2 * 545 + 7) / 15 - (240 + 7) / 15);
        // An empty description leaves the address as the button's text.
        QCOMPARE(three.cmdLaunch[0]->text(), QStringLiteral("127.0.0.8"));
        QCOMPARE(three.cmdLaunch[1]->text(), QStringLiteral("Clan server"));
        // There is one record more than there are favourites.
        QCOMPARE(programState().LauncherRecords.size(), size_t(4));
        favourites({});
        frmLaunch none(programState(), m_w->controls());
        // With no buttons one step is taken off instead: 385 twips.
        QCOMPARE(none.heightTwips(), 930 - 545);
        QCOMPARE(none.cmdLaunch.size(), 0);
    }

    void ports_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        // A port that is absent, empty or 0 becomes 27910; only a real number such as 27999 is
        // kept.
        QTest::newRow("none") << "10.1.2.3" << 27910;
        QTest::newRow(":0") << "10.1.2.3:0" << 27910;
        QTest::newRow(":") << "10.1.2.3:" << 27910;
        QTest::newRow(":27999") << "10.1.2.3:27999" << 27999;
    }
    void ports()
    {
        QFETCH(QString, address);
        favourites({{address, "x"}});
        frmLaunch l(programState(), m_w->controls());
        QTEST(programState().LauncherRecords[0].port, "port");
        QCOMPARE(programState().LauncherRecords[0].address, ZentrovaMod::AddrToLong(QStringLiteral("10.1.2.3")));
    }

    void clickShowsPlayersAndNamesTheButton()
    {
        favourites({{"127.0.0.8", ""}, {"127.0.0.8:27910", "Clan server"}});
        frmLaunch l(programState(), m_w->controls());
        l.show();
        // click() returns only after the query has ended, so its results can be checked straight
        // away.
        l.cmdLaunch[0]->click();
        // This favourite has no description, so the button takes the host name from the reply; the
        // second one below keeps its own description.
        QCOMPARE(l.cmdLaunch[0]->text(), QStringLiteral("My Server"));
        QVERIFY(l.popup);
        QCOMPARE(l.popup->windowTitle(), QStringLiteral("My Server"));
        QCOMPARE(l.popup->Text1->toPlainText(), QStringLiteral("PLAYER STATUS:\n10 50 \"Bob\"\n5 80 \"Al\"\n"));
        QVERIFY(l.popup->isVisible());
        l.cmdLaunch[1]->click();
        QCOMPARE(l.cmdLaunch[1]->text(), QStringLiteral("Clan server"));
        // "&Launch" asks with the record's 50-character name.
        l.LauncherIndex = 0;
        programState().GamePath = QStringLiteral("/opt/quake2/quake2");
        // The prompt opens and is answered inside trigger(), so it has to be scripted beforehand.
        // The name's 9 characters are padded with 41 spaces.
        m_prompts->expect(QStringLiteral("Launch to Server?\n") + QStringLiteral("My Server").leftJustified(50),
                          Prompts::Answer::No);
        l.mnuLaunch->trigger();
        m_prompts->expect(QStringLiteral("Development not completed."));
        l.mnuChat->trigger();
        l.Command1_Click();
        QVERIFY(!l.popup || !l.popup->isVisible());
    }

    void clickWhileAQueryWaitsDoesNothing()
    {
        favourites({{"127.0.0.8:27950", ""}, {"127.0.0.8", ""}});
        frmLaunch l(programState(), m_w->controls());
        // Set before the click because click() does not return until the reply, due after 1500 ms;
        // at 300 ms this fires while that call is still waiting.
        QTimer::singleShot(300, &l, [&] {
            QVERIFY(l.busy());
            l.cmdLaunch[1]->click();   // ignored: the first query still waits
        });
        l.cmdLaunch[0]->click();
        // Had the second click been taken, this button would now read "My Server".
        QCOMPARE(l.cmdLaunch[1]->text(), QStringLiteral("127.0.0.8"));
        // Markup in a host name stays text.
        QCOMPARE(l.cmdLaunch[0]->text(), QStringLiteral("<b>x</b><img src=y>"));
        QCOMPARE(l.popup->windowTitle(), QStringLiteral("<b>x</b><img src=y>"));
        QVERIFY(!l.busy());
    }

    void favouriteWrittenAsANameIsLookedUp()
    {
        favourites({{"localhost:27910", "9 lives"}});
        frmLaunch l(programState(), m_w->controls());
        // A name gives 0 when the launcher is built; the look-up happens on the click.
        QCOMPARE(programState().LauncherRecords[0].address, 0);
        l.cmdLaunch[0]->click();
        QCOMPARE(LongToAddrOf(programState().LauncherRecords[0].address), QStringLiteral("127.0.0.1"));
    }

    void trayActivations()
    {
        TrayMode* tray = m_w->trayMode();
        int launched = 0;
        // Stands in for opening the launcher, so that the test only counts the calls.
        tray->showLauncher = [&] { ++launched; };
        // A double click within the 500 ms: the window comes back, no launcher.
        QTimer::singleShot(100, [&] { tray->onActivated(QSystemTrayIcon::DoubleClick); });
        QElapsedTimer t;
        t.start();
        // This call waits for a possible second click while events run, so the double click at 100
        // ms arrives inside it and ends the wait well before 500 ms.
        tray->onActivated(QSystemTrayIcon::Trigger);
        QVERIFY(t.elapsed() < 400);
        QCOMPARE(launched, 0);
        QCOMPARE(programState().TrayState, TrayClick::None);
        QVERIFY(m_w->isVisible());
        // A single click: the launcher about 500 ms later.
        t.restart();
        tray->onActivated(QSystemTrayIcon::Trigger);
        // The lower bound allows for timer inaccuracy and the upper one for a slow machine.
        QVERIFY(t.elapsed() >= 450 && t.elapsed() < 1500);
        QCOMPARE(launched, 1);
        QCOMPARE(programState().TrayState, TrayClick::Single);
        // Neither a context click nor a middle click may open the launcher, so the count stays at
        // 1.
        tray->onActivated(QSystemTrayIcon::Context);
        tray->onActivated(QSystemTrayIcon::MiddleClick);
        QCOMPARE(launched, 1);
        QCOMPARE(m_w->Timer3->interval(), 0);
    }

    void noTrayLeavesTheWindow()
    {
        // The message appears only on a desktop without a tray, so the test is skipped where there
        // is one.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this display has a tray");
        m_w->show();
        m_prompts->expect(QStringLiteral(
            "No notification area (system tray) was found on this desktop, so Tarvenix stays in its window."));
        m_w->mnuIconize_Click();
        QVERIFY(m_w->isVisible());
    }

private:
    static QString LongToAddrOf(qint32 v) { return ZentrovaMod::LongToAddr(v); }
};

QTEST_MAIN(TestTray)
#include "test_tray.moc"
