// The browser's window on the screen it gets, with no peers: run on the offscreen platform and, by
// run_screen.sh, on real displays of small sizes and scales.
#include "browser/BrowserWindow.h"
#include "browser/ServerCellDelegate.h"
#include "support/TestWindow.h"
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Where a painted cell has ink (pixels unlike its ground, the commonest) and the ink farthest from it.
struct Ink {
    QRect box;
    QColor strongest;
};

Ink inkOf(const QImage& image)
{
    QHash<QRgb, int> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++seen[image.pixel(x, y)];
    const QRgb ground = std::max_element(seen.cbegin(), seen.cend()).key();
    Ink ink;
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int off = std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground))
                + std::abs(qBlue(p) - qBlue(ground));
            if (off < 60)
                continue;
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
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        Q_INIT_RESOURCE(resources);   // the program's icon, as the program links it
    }

    void cellsPaintAsTheStyleWould()
    {
        // The table's cells keep laid-out text between paints; each must still look as the style
        // paints it, with what changed since (text, width, font, colour, selection) shown.
        QTableView view;
        view.resize(600, 200);
        QStandardItemModel model(1, 1);
        const ServerCellDelegate kept;
        const QStyledItemDelegate standard;
        struct Case {
            const char* what;
            QString text;
            int width;
            Qt::Alignment align;
            QColor colour;
            bool bold;
            QStyle::State state;
        };
        const QString name = QStringLiteral("A server with a very long name indeed, longer than its column");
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
            QStandardItem* item = model.item(0, 0) ? model.item(0, 0) : new QStandardItem;
            item->setText(c.text);
            item->setTextAlignment(c.align);
            item->setData(c.colour.isValid() ? QVariant(c.colour) : QVariant(), Qt::ForegroundRole);
            QFont f = view.font();
            f.setBold(c.bold);
            item->setFont(f);
            if (!model.item(0, 0))
                model.setItem(0, 0, item);
            QStyleOptionViewItem opt;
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
            QVERIFY2(!theirs.box.isEmpty(), c.what);
            const QString said = QStringLiteral("%1: ink %2..%3 against %4..%5")
                                     .arg(QLatin1String(c.what))
                                     .arg(ours.box.left())
                                     .arg(ours.box.right())
                                     .arg(theirs.box.left())
                                     .arg(theirs.box.right());
            QVERIFY2(std::abs(ours.box.left() - theirs.box.left()) <= 1, qPrintable(said));
            QVERIFY2(std::abs(ours.box.right() - theirs.box.right()) <= 1, qPrintable(said));
            QVERIFY2(std::abs(ours.box.center().y() - theirs.box.center().y()) <= 2, qPrintable(said));
            const QColor a = ours.strongest, b = theirs.strongest;
            QVERIFY2(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60,
                     qPrintable(said + QStringLiteral(", colour %1 against %2").arg(a.name(), b.name())));
        }
    }

    void theWindowFitsTheScreenAndHasTheIcon()
    {
        QTemporaryDir work;
        QVERIFY(QDir::setCurrent(work.path()));
        // Last closed on a screen far wider than this one.
        {
            QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tarvenix"),
                        QStringLiteral("browser"));
            BrowserWindow wide;
            wide.setGeometry(0, 0, 3000, 2000);
            s.setValue(QStringLiteral("window/geometry"), wide.saveGeometry());
        }
        BrowserWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect room = w.screen()->availableGeometry();
        qInfo("screen %dx%d", room.width(), room.height());
        QTRY_VERIFY2(room.contains(w.frameGeometry()),
                     qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                    .arg(w.frameGeometry().width())
                                    .arg(w.frameGeometry().height())
                                    .arg(room.width())
                                    .arg(room.height())));
        QVERIFY2(w.minimumSizeHint().width() <= 1000, qPrintable(QString::number(w.minimumSizeHint().width())));
        QVERIFY(!w.windowIcon().availableSizes().isEmpty() || !w.windowIcon().pixmap(32).isNull());
    }
};

QTEST_MAIN(TestBrowserWindow)
#include "test_browser_window.moc"
