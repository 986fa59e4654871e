// Settings written off the caller's thread: in the order handed over, the file's other keys kept.
#include "state/SettingsWriter.h"
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingsWriter : public QObject {
    Q_OBJECT
private slots:
    void writesInOrderAndKeepsTheRest()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("browser.ini"));
        {
            // The scope ends this QSettings, whose destructor flushes both keys to the file before
            // the writer is created.
            QSettings s(file, QSettings::IniFormat);
            s.setValue(QStringLiteral("buddies/names"), QStringList{QStringLiteral("Grunt")});
            s.setValue(QStringLiteral("view/maxPingMs"), 80);
        }
        {
            SettingsWriter writer(file);
            // Round k writes 100 + k and k bytes, so 150 and 50 bytes remain only if round 50 is
            // the last one written; any other order leaves smaller values.
            for (int k = 1; k <= 50; ++k)
                writer.write({{QStringLiteral("view/maxPingMs"), 100 + k},
                              {QStringLiteral("window/split"), QByteArray(k, 'x')}});
            // Without this wait the reads below could run while rounds are still outstanding.
            writer.wait();
            QSettings s(file, QSettings::IniFormat);
            QCOMPARE(s.value(QStringLiteral("view/maxPingMs")).toInt(), 150);
            QCOMPARE(s.value(QStringLiteral("window/split")).toByteArray(), QByteArray(50, 'x'));
            QCOMPARE(s.value(QStringLiteral("buddies/names")).toStringList(), QStringList{QStringLiteral("Grunt")});
            // What is handed over last is written before the writer is gone.
            writer.write({{QStringLiteral("view/maxPingMs"), 7}});
        }
        // No wait() follows the last write, so reading 7 here shows that destroying the writer
        // finished it.
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("view/maxPingMs")).toInt(), 7);
    }
};

QTEST_GUILESS_MAIN(TestSettingsWriter)
#include "test_settingswriter.moc"
