// The server browser read through AT-SPI, as a screen reader reads it: a reader of its own
// (tests/support/atspi_read.py) walks the program's windows and follows its focus.
#include "browser/BrowserWindow.h"
#include "browser/EmptyHint.h"
#include "support/Peers.h"
#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {
struct Object {
    int depth = 0;
    QString role, name;
    QStringList states;
};

// The reader's lines as objects; the event loop runs meanwhile, for the program answers the reader.
QVector<Object> read(QProcess& reader, int ms = 20000)
{
    Peers::waitFor([&] { return reader.state() == QProcess::NotRunning; }, ms);
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished(2000);
    }
    QVector<Object> out;
    for (const QString& l : QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = l.split(QLatin1Char('\t'));
        if (f.size() == 4)
            out.append({f[0].toInt(), f[1], f[2], f[3].split(QLatin1Char(','), Qt::SkipEmptyParts)});
    }
    return out;
}

QString reader() { return QStringLiteral(ZENTROVA_SOURCE_DIR "/tests/support/atspi_read.py"); }

QVector<Object> tree()
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {reader(), QStringLiteral("tree"), QString::number(getpid())});
    return read(p);
}

[[maybe_unused]] bool has(const QVector<Object>& objects, const QString& role, const QString& name)
{
    return std::any_of(objects.cbegin(), objects.cend(),
                       [&](const Object& o) { return o.role == role && o.name == name; });
}

QString dump(const QVector<Object>& objects)
{
    QStringList lines;
    for (const Object& o : objects)
        lines << QString(o.depth * 2, QLatin1Char(' ')) + o.role + QStringLiteral(" \"") + o.name
                + QStringLiteral("\" ") + o.states.join(QLatin1Char(','));
    return lines.join(QLatin1Char('\n'));
}
}

class TestBrowserA11y : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toLocal8Bit());
        QVERIFY(QDir::setCurrent(m_home.path()));
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    }

    void dumpTree()
    {
        BrowserWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(500);
        qInfo("%s", qPrintable(dump(tree())));
    }
};

QTEST_MAIN(TestBrowserA11y)
#include "test_browser_a11y.moc"
