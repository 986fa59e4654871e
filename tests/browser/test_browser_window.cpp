// The browser's window on the screen it gets, with no peers: run on the offscreen platform and, by
// run_screen.sh, on real displays of small sizes and scales.
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/ServerCellDelegate.h"
#include "browser/ServerTableModel.h"
#include "browser_ui/ServerTableView.h"
#include "support/TestWindow.h"
#include <QPainter>
#include <QScrollBar>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QSettings>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {
// Where a painted cell has ink (pixels unlike its ground, the commonest) and the ink farthest from it.
struct Ink {
    // Stays null when no pixel stands out from the ground, which callers test with isEmpty().
    QRect box;
    QColor strongest;
};

// Works in two passes: the first counts colours to find the ground, the second measures each pixel
// against it. The image must have at least one pixel, or there is no commonest colour to take.
Ink inkOf(const QImage& image)
{
    QHash<QRgb, int> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++seen[image.pixel(x, y)];
    // Dereferencing a QHash iterator gives its value, so max_element compares the counts, and
    // key() then yields the colour.
    const QRgb ground = std::max_element(seen.cbegin(), seen.cend()).key();
    Ink ink;
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int off = std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground))
                + std::abs(qBlue(p) - qBlue(ground));
            // Faint edge pixels of smoothed text are left out. On a white ground, (240,240,240) is
            // 45 away and skipped, while (230,230,230) is 75 away and counts.
            if (off < 60)
                continue;
            // Uniting with a null rectangle gives the other one, so the first ink pixel sets the
            // box and later ones widen it.
            ink.box |= QRect(x, y, 1, 1);
            if (off > most) {
                most = off;
                ink.strongest = QColor(p);
            }
        }
    return ink;
}
}

class TestBrowserWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Set before the first QSettings is made, so that settings are read and written in the
        // temporary directory, not the user's own.
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toLocal8Bit());
        Q_INIT_RESOURCE(resources);   // the program's icon, as the program links it
    }

    void cellsPaintAsTheStyleWould()
    {
        // The table's cells keep laid-out text between paints; each must still look as the style
        // paints it, with what changed since (text, width, font, colour, selection) shown.
        QTableView view;
        view.resize(600, 200);
        QStandardItemModel model(1, 1);
        // One delegate serves all the cases, so whatever it kept from the previous case is there
        // to be reused wrongly in the next.
        const ServerCellDelegate kept;
        const QStyledItemDelegate standard;
        struct Case {
            const char* what;
            QString text;
            int width;
            Qt::Alignment align;
            // An invalid colour means that the item sets none and the palette decides.
            QColor colour;
            bool bold;
            QStyle::State state;
        };
        const QString name = QStringLiteral("A server with a very long name indeed, longer than its column");
        // The order matters, as neighbours differ in little: the same name goes from 500 to 160
        // pixels wide, then turns bold; "48" becomes "1048" at the same width, then turns grey.
        // Each step shows whether that one change is noticed.
        const QList<Case> cases{
            {"name", name, 500, Qt::AlignLeft | Qt::AlignVCenter, QColor(), false, {}},
            {"the same name, narrower: elided", name, 160, Qt::AlignLeft | Qt::AlignVCenter, QColor(), false, {}},
            {"the same, bold", name, 160, Qt::AlignLeft | Qt::AlignVCenter, QColor(), true, {}},
            {"a number at the right", QStringLiteral("48"), 60, Qt::AlignRight | Qt::AlignVCenter, QColor(), false, {}},
            {"another, same width", QStringLiteral("1048"), 60, Qt::AlignRight | Qt::AlignVCenter, QColor(), false, {}},
            {"greyed", QStringLiteral("1048"), 60, Qt::AlignRight | Qt::AlignVCenter, QColor(Qt::gray), false, {}},
            {"selected", QStringLiteral("q2dm1"), 80, Qt::AlignLeft | Qt::AlignVCenter, QColor(), false,
             QStyle::State_Selected},
            {"centred", QStringLiteral("yes"), 80, Qt::AlignHCenter | Qt::AlignVCenter, QColor(), false, {}},
        };
        for (const Case& c : cases) {
            // The item is made once and then altered, so every case paints the same model index.
            QStandardItem* item = model.item(0, 0) ? model.item(0, 0) : new QStandardItem;
            item->setText(c.text);
            item->setTextAlignment(c.align);
            // An empty QVariant clears the role; otherwise the grey of one case would carry over
            // into those after it.
            item->setData(c.colour.isValid() ? QVariant(c.colour) : QVariant(), Qt::ForegroundRole);
            QFont f = view.font();
            f.setBold(c.bold);
            item->setFont(f);
            if (!model.item(0, 0))
                model.setItem(0, 0, item);
            QStyleOptionViewItem opt;
            // This fills in the rectangle and state from the whole view, so the cell's own values
            // must be set after it.
            opt.initFrom(&view);
            opt.widget = &view;
            opt.rect = QRect(0, 0, c.width, 24);
            opt.state |= QStyle::State_Enabled | QStyle::State_Active;
            opt.state |= c.state;
            opt.showDecorationSelected = true;
            opt.textElideMode = Qt::ElideRight;
            auto paint = [&](const QStyledItemDelegate& d) {
                QImage image(c.width, 24, QImage::Format_ARGB32);
                image.fill(view.palette().color(QPalette::Base));
                QPainter p(&image);
                d.paint(&p, opt, model.index(0, 0));
                p.end();
                return inkOf(image);
            };
            const Ink ours = paint(kept), theirs = paint(standard);
            // Without ink in the reference, two blank cells would agree and the case would prove
            // nothing.
            QVERIFY2(!theirs.box.isEmpty(), c.what);
            const QString said = QStringLiteral("%1: ink %2..%3 against %4..%5")
                                     .arg(QLatin1String(c.what))
                                     .arg(ours.box.left())
                                     .arg(ours.box.right())
                                     .arg(theirs.box.left())
                                     .arg(theirs.box.right());
            // The edges may be one pixel off and the middle two. Text elided at another place, or
            // aligned to the wrong side, would move an edge further than that.
            QVERIFY2(std::abs(ours.box.left() - theirs.box.left()) <= 1, qPrintable(said));
            QVERIFY2(std::abs(ours.box.right() - theirs.box.right()) <= 1, qPrintable(said));
            QVERIFY2(std::abs(ours.box.center().y() - theirs.box.center().y()) <= 2, qPrintable(said));
            // Compares the darkest or most contrasting pixel of each, since smoothed edges vary.
            // Black kept where Qt::gray (160,160,164) is due differs by 484, far over the limit of
            // 60.
            const QColor a = ours.strongest, b = theirs.strongest;
            QVERIFY2(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60,
                     qPrintable(said + QStringLiteral(", colour %1 against %2").arg(a.name(), b.name())));
        }
    }

    void aFrameKeepsTheTableOnlyWhereNothingInViewChanged()
    {
        // A frame whose changes are all below the rows in view keeps the table's pixels; any change
        // in view paints. Either way what the window shows is what painting it afresh gives.
        QTemporaryDir work;
        QVERIFY(QDir::setCurrent(work.path()));
        BrowserWindow w;
        auto answered = [](int ping) {
            ProbeResult r;
            r.state = ProbeResult::State::Answered;
            r.addressText = QStringLiteral("10.0.%1.%2:27910").arg(ping / 250).arg(ping % 250 + 1);
            r.gamePingMs = ping;
            r.texts().summary.name = QStringLiteral("Server %1").arg(ping);
            return r;
        };
        QVector<ProbeResult> rows;
        // The pings run 10, 13, 16 up to 907. The gaps of three leave room to change a ping
        // without changing its place in the order.
        for (int k = 0; k < 300; ++k)
            rows.append(answered(10 + 3 * k));
        w.model()->reset(rows);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* table = static_cast<ServerTableView*>(w.table());
        QWidget* viewport = table->viewport();
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                // Adds one for a paint event and nothing for others. Returning false lets the
                // event go on to the viewport, so counting doesn't alter the painting.
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counted;
        viewport->installEventFilter(&counted);
        // Searches the view's own model, whose row numbers follow what is shown. change() takes
        // row numbers of the window's model instead, so the two must not be mixed.
        auto shownRow = [&](int ping) {
            for (int r = 0; r < table->model()->rowCount(); ++r)
                if (table->model()->index(r, ServerTableModel::Ping).data().toString() == QString::number(ping))
                    return r;
            return -1;
        };
        // Works on a copy and hands it back through update(), so the model hears of the change.
        // The address stays as it was.
        auto change = [&](int row, int ping) {
            ProbeResult r = w.model()->row(row);
            r.gamePingMs = ping;
            w.model()->update(row, r);
        };
        struct Step {
            const char* what;
            std::function<void()> act;
            // Kept asks that the table's count of skipped paints rises during the step, Painted
            // that it doesn't.
            enum { Painted, Kept, Either } expect;   // Either: the window may have painted it all since
        };
        // The steps share one window and build on each other. Row 1 goes from 13 to 14, still
        // between 10 and 16, so it stays in place; row 2 goes from 16 to 17 likewise. Row 250
        // drops from 760 to 11 and sorts in between 10 and 14. Row 290 goes from 880 to 2000,
        // beyond the last row.
        const QList<Step> steps{
            {"a row in view changes its ping in place", [&] { change(1, 14); }, Step::Painted},
            {"a row far below the view moves", [&] { change(290, 2000); }, Step::Kept},
            {"another, twice",
             [&] {
                 // Both changes are made before the event loop runs again, so the table has to
                 // deal with them together.
                 change(280, 2100);
                 change(270, 2200);
             },
             Step::Kept},
            {"a row in view changes its ping in place", [&] { change(2, 17); }, Step::Painted},
            {"a row sorts into view", [&] { change(250, 11); }, Step::Painted},
            {"a row far below moves again", [&] { change(260, 2300); }, Step::Kept},
            {"a row in view is selected", [&] { table->selectRow(shownRow(22)); }, Step::Painted},
            {"in one frame, a row below moves and one in view is greyed, its texts the same",
             [&] {
                 // The move below the view alone would let the pixels be kept; the change to row 3
                 // in the same step must overrule that.
                 change(220, 2600);
                 ProbeResult r = w.model()->row(3);
                 // No text changes here, so a table that compared only the texts in view would
                 // wrongly keep its pixels.
                 r.stale = true;
                 w.model()->update(3, r);
             },
             Step::Painted},
            {"scrolled by a row",
             [&] { table->verticalScrollBar()->setValue(table->verticalScrollBar()->value() + 1); }, Step::Painted},
            {"the first frame after the scroll", [&] { change(240, 2400); }, Step::Either},
            {"a row below moves, after the scroll", [&] { change(235, 2450); }, Step::Kept},
            {"the window grows", [&] { w.resize(w.width(), w.height() + 40); }, Step::Painted},
            {"another palette",
             [&] {
                 // Changes the ground under every cell. The step after this one then checks that
                 // the pixels kept are those painted with the new colour.
                 QPalette p = table->palette();
                 p.setColor(QPalette::Base, QColor(250, 240, 200));
                 table->setPalette(p);
             },
             Step::Painted},
            {"a row below moves, with that palette", [&] { change(230, 2500); }, Step::Kept},
        };
        const qreal ratio = w.devicePixelRatio();
        for (const Step& s : steps) {
            // Read before the step acts, so that a paint made during the action itself is counted
            // too.
            const int paints = counted.paints, kept = table->skippedPaints();
            s.act();
            // Even a Kept step must bring a paint event to the viewport; what sets it apart is
            // that the table skips the work for it.
            QTRY_VERIFY2_WITH_TIMEOUT(counted.paints > paints, s.what, 5000);
            QTest::qWait(50);   // whatever else the step set off
            // Checked after the pause, so a skipped paint that comes late still fails a Painted
            // step.
            if (s.expect != Step::Either)
                QVERIFY2((table->skippedPaints() > kept) == (s.expect == Step::Kept), s.what);
            // At a scale of 1 or 2 the pixels are compared; at 1.25 only the counts above are
            // checked.
            if (ratio != std::floor(ratio))
                continue;   // a fractional scale puts the cells' text at other fractions of a pixel
            // grabWindow() takes its offset from the window's corner, so the viewport's corner is
            // mapped to the window first.
            const QPoint at = viewport->mapTo(&w, QPoint());
            const QImage onScreen = w.screen()
                                        ->grabWindow(w.winId(), at.x(), at.y(), viewport->width(), viewport->height())
                                        .toImage()
                                        .convertToFormat(QImage::Format_RGB32);
            // grab() makes the viewport paint itself again, and that raises the paint count too.
            // It does no harm here because this step's counts are already checked and the next
            // step reads them anew.
            const QImage afresh = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The sizes must agree first, as the loop reads both images at the same coordinates.
            QCOMPARE(onScreen.size(), afresh.size());
            int differ = 0;
            for (int y = 0; y < afresh.height(); ++y)
                for (int x = 0; x < afresh.width(); ++x)
                    differ += onScreen.pixel(x, y) != afresh.pixel(x, y);
            QVERIFY2(differ == 0,
                     qPrintable(QStringLiteral("%1: %2 pixels differ").arg(QLatin1String(s.what)).arg(differ)));
        }
    }

    void theWindowFitsTheScreenAndHasTheIcon_data()
    {
        QTest::addColumn<QRect>("saved");   // where it was last closed; none: a first start
        QTest::newRow("first start") << QRect();
        // Larger than the screens meant here, so the window has to shrink as well as move.
        QTest::newRow("a far wider screen") << QRect(0, 0, 3000, 2000);
        // Its far corner lies at 1580 by 1160, so on a smaller screen it would run off the right
        // or bottom edge if restored as saved.
        QTest::newRow("1280x960 away from the corner") << QRect(300, 200, 1280, 960);
    }
    void theWindowFitsTheScreenAndHasTheIcon()
    {
        QFETCH(QRect, saved);
        QTemporaryDir work;
        QVERIFY(QDir::setCurrent(work.path()));
        {
            QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tarvenix"),
                        QStringLiteral("browser"));
            if (saved.isNull()) {
                // The rows share one settings file, so a geometry left by another row, or by a
                // window closed earlier, must go for this to count as a first start.
                s.remove(QStringLiteral("window/geometry"));
            } else {
                // A window of the same class makes the saved bytes, so they have the form that
                // Qt's restoreGeometry() reads. It is never shown.
                BrowserWindow before;
                before.setGeometry(saved);
                s.setValue(QStringLiteral("window/geometry"), before.saveGeometry());
            }
        }
        // Built only after the block above has ended, when the QSettings object is gone and has
        // written its changes out.
        BrowserWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The available area leaves out panels and docks that the desktop reserves, so it can be
        // smaller than the screen.
        const QRect room = w.screen()->availableGeometry();
        qInfo("screen %dx%d, scale %g", room.width(), room.height(), w.devicePixelRatioF());
        // The whole window on screen, its status bar included, and it stays so once settled.
        const auto onScreen = [&] {
            const QStatusBar* bar = w.statusBar();
            // Mapped to global coordinates to match the screen's area. The bar is checked on its
            // own, as it is the lowest part and the first to be lost when the height is too great.
            const QRect status(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            return room.contains(w.frameGeometry()) && room.contains(status) && bar->isVisible();
        };
        // Retried because a window manager may add the frame, or move and resize the window, after
        // it is first exposed.
        QTRY_VERIFY2(onScreen(),
                     qPrintable(QStringLiteral("%1x%2+%3+%4 on %5x%6")
                                    .arg(w.frameGeometry().width())
                                    .arg(w.frameGeometry().height())
                                    .arg(w.frameGeometry().x())
                                    .arg(w.frameGeometry().y())
                                    .arg(room.width())
                                    .arg(room.height())));
        // Catches a window that fits at first and then grows or moves as its layout settles.
        QTest::qWait(300);
        QVERIFY(onScreen());
        // A window can't normally be narrowed below this hint, so a large one would defeat any
        // fitting to a small screen.
        QVERIFY2(w.minimumSizeHint().width() <= 1000, qPrintable(QString::number(w.minimumSizeHint().width())));
        // At the width it starts at, every tool of the bar is in view: none behind its "more" button.
        auto* tools = w.findChild<QToolBar*>(QStringLiteral("toolbar"));
        // The limit comes to 1152 pixels. A tool or a longer label that takes the bar's hint to
        // 1153 fails here.
        QVERIFY2(tools->sizeHint().width() <= 1160 - 8, qPrintable(QString::number(tools->sizeHint().width())));
        // This is the object name that Qt itself gives a toolbar's extension button. The button
        // exists even while nothing overflows, so finding it doesn't mean that tools are hidden.
        auto* more = tools->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(more);
        QCOMPARE(more->accessibleName(), QStringLiteral("More tools"));
        // Either sign of an icon is enough, since a scalable icon may list no fixed sizes and yet
        // give a pixmap when asked for one.
        QVERIFY(!w.windowIcon().availableSizes().isEmpty() || !w.windowIcon().pixmap(32).isNull());
    }
};

QTEST_MAIN(TestBrowserWindow)
#include "test_browser_window.moc"
