// The browser's window on the screen it gets, with no peers: run on the offscreen platform and, by
// run_screen.sh, on real displays of small sizes and scales.
#include "browser/BrowserWindow.h"
#include "support/TestWindow.h"
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestBrowserWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        Q_INIT_RESOURCE(resources);   // the program's icon, as the program links it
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
