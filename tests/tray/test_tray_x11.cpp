// The tray on a real X display with a real panel (trayer) and real clicks (xdotool).
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "state/Wait.h"
#include "favorites/FavoritesStore.h"
#include "launch/frmLaunch.h"
#include "support/Peers.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include "tray/TrayMode.h"
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QtTest>

namespace {
// "tray": trayer with a work area that leaves its edge free; "tray-noedge": trayer alone, as it
// starts by default, reserving no edge; "none": no tray at all.
bool withTray() { return qEnvironmentVariable("ZENTROVA_TRAY_MODE").startsWith(QLatin1String("tray")); }
// An exact match: the prefix test in withTray() also accepts "tray-noedge". With the variable
// unset both give false, and only the test without a tray runs.
bool panelEdge() { return qEnvironmentVariable("ZENTROVA_TRAY_MODE") == QLatin1String("tray"); }
// Takes screen coordinates and X button numbers: 1 left, 2 middle, 3 right. A repeat of 2 puts the
// clicks 40 ms apart, close enough to count as a double click.
void click(const QPoint& at, const QString& button, int repeat = 1)
{
    Peers::run(QStringLiteral("xdotool"),
               {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat",
                QString::number(repeat), "--delay", "40", button});
}
}

class TestTrayX11 : public QObject {
    Q_OBJECT
    ScriptedPrompts* m_prompts = nullptr;
    frmZentrova* m_w = nullptr;

    // Needs the icon shown, so iconize() comes first. It polls for up to 5 seconds and returns the
    // centre of the geometry read last.
    QPoint iconCentre()
    {
        QRect g;
        // Valid once the panel has embedded the icon.
        Peers::waitFor(
            [&] {
                g = m_w->trayMode()->icon().geometry();
                // A top of 0 counts as not yet placed, even where the rectangle itself is valid.
                return g.isValid() && g.top() > 0;
            },
            5000);
        return g.center();
    }
    void iconize()
    {
        m_w->mnuIconize->trigger();
        QTRY_VERIFY(!m_w->isVisible());
        QVERIFY(m_w->trayMode()->iconVisible());
    }

private slots:
    void init()
    {
        m_w = TestWindow::open(m_prompts);
        FavoritesStore::appendPair(m_w->controls().lbFav, m_w->controls().lbFavDesc, "127.0.0.8", "Clan server");
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w));
    }
    void cleanup()
    {
        // The launcher is asked of m_w, so this comes before the window is closed. Where the test
        // opened none the pointer is null and there is nothing to delete.
        if (frmLaunch* l = m_w->launcher())
            delete l;
        TestWindow::close(m_w, m_prompts);
    }

    void singleClickShowsTheLauncherInTheCorner()
    {
        if (!panelEdge())
            QSKIP("runs with a panel that reserves its edge");
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        // The panel's edge is read from the work area the display publishes.
        QTRY_COMPARE_WITH_TIMEOUT(m_w->screen()->availableGeometry(), QRect(0, 0, 1024, 740), 5000);
        iconize();
        QCOMPARE(m_w->trayMode()->icon().toolTip(), QStringLiteral("Zentrova 1.1"));
        // Found before the clock starts, so that waiting for the panel to embed the icon does not
        // count in the measured time.
        const QPoint at = iconCentre();
        QElapsedTimer t;
        t.start();
        click(at, "1");
        QTRY_VERIFY_WITH_TIMEOUT(m_w->launcher() && m_w->launcher()->isVisible(), 4000);
        // A single click must hold back for at least 450 ms, since a second click could still make
        // it a double click.
        QVERIFY2(t.elapsed() >= 450, qPrintable(QString::number(t.elapsed())));
        frmLaunch* l = m_w->launcher();
        QVERIFY(l->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(programState().TaskbarEdgeText, QStringLiteral("BOTTOM"));
        // QRect's bottom right is its last pixel, one short of the edge: a frame that ends at
        // pixel (1023, 739) gives (1024, 740), the corner of the work area.
        QTRY_COMPARE(l->frameGeometry().bottomRight() + QPoint(1, 1), QPoint(1024, 740));
        QVERIFY(!m_w->isVisible());
    }

    void doubleClickRestoresTheWindow()
    {
        if (!withTray())
            QSKIP("runs with a tray");
        iconize();
        click(iconCentre(), "1", 2);
        QTRY_VERIFY_WITH_TIMEOUT(m_w->isVisible(), 4000);
        QTRY_VERIFY(!m_w->trayMode()->iconVisible());
        // Longer than the 450 ms a single click is held back, so a launcher still pending from the
        // first click would have shown up before the check.
        QTest::qWait(800);
        QVERIFY(!m_w->launcher());
    }

    void withoutAPanelEdgeTheLauncherStandsBesideTheIcon()
    {
        // Lets only "tray-noedge" and its like through: a tray is needed, but no reserved edge.
        if (!withTray() || panelEdge())
            QSKIP("runs with a tray whose panel reserves no edge");
        iconize();
        const QPoint at = iconCentre();
        const QRect icon = m_w->trayMode()->icon().geometry();
        click(at, "1");
        QTRY_VERIFY_WITH_TIMEOUT(m_w->launcher() && m_w->launcher()->isVisible(), 4000);
        frmLaunch* l = m_w->launcher();
        QCOMPARE(programState().TaskbarEdgeText, QString());
        // Above the icon, right edges aligned, wholly on the screen: not at the top left corner.
        QTRY_COMPARE(l->frameGeometry().bottom() + 1, icon.top());
        // The work area caps the alignment: were the icon's right at 1030 and the area's at 1023,
        // the launcher would have to end at 1023.
        QCOMPARE(l->frameGeometry().right(), std::min(icon.right(), l->screen()->availableGeometry().right()));
        QVERIFY(l->screen()->availableGeometry().contains(l->frameGeometry()));
    }

    void rightClickOpensTheMenuAndRestoreBringsTheWindowBack()
    {
        if (!withTray())
            QSKIP("runs with a tray");
        iconize();
        click(iconCentre(), "3");
        QMenu& menu = m_w->trayMode()->menu();
        QTRY_VERIFY_WITH_TIMEOUT(menu.isVisible(), 4000);
        QStringList items;
        for (QAction* a : menu.actions())
            items << a->text();
        QCOMPARE(items, (QStringList{QStringLiteral("Restore"), QStringLiteral("Exit")}));
        QVERIFY(!m_w->launcher());
        // The first action is Restore, as the comparison above has proved.
        menu.actions().first()->trigger();
        // Triggering an action from code does not take the popup down as a real click on it would.
        menu.close();
        QTRY_VERIFY(m_w->isVisible());
        QVERIFY(!m_w->trayMode()->iconVisible());
    }

    void middleClickRestores()
    {
        if (!withTray())
            QSKIP("runs with a tray");
        iconize();
        click(iconCentre(), "2");
        QTRY_VERIFY_WITH_TIMEOUT(m_w->isVisible(), 4000);
        QVERIFY(!m_w->trayMode()->iconVisible());
        // Again past the single click's delay, so that a late launcher would be caught.
        QTest::qWait(700);
        QVERIFY(!m_w->launcher());
    }

    void withoutATrayTheWindowStays()
    {
        if (withTray())
            QSKIP("runs without a tray");
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        // Announced before the trigger, so the script is ready when the prompt appears.
        m_prompts->expect(QStringLiteral(
            "No notification area (system tray) was found on this desktop, so Tarvenix stays in its window."));
        m_w->mnuIconize->trigger();
        QVERIFY(m_w->isVisible());
        QVERIFY(!m_w->trayMode()->iconVisible());
    }
};

QTEST_MAIN(TestTrayX11)
#include "test_tray_x11.moc"
