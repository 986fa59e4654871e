// What the browser reads back from its own files, as anyone with the user's folders may have left
// them: links in their place, files far larger than it writes, a million tiny rows.
#include "browser/BrowserSources.h"
#include "browser/MatcherRecords.h"
#include "browser/RefreshSession.h"
#include "browser/RefreshSources.h"
#include "browser/ResultsCache.h"
#include "browser/ServerTableModel.h"
#include "state/ServerRecord.h"
#include "support/Files.h"
#include "support/Memory.h"
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {
ProbeResult answered(const QString& address)
{
    ProbeResult r;
    r.addressText = address;
    r.ip = *IpAddress::parse(address.section(QLatin1Char(':'), 0, 0));
    r.port = quint16(address.section(QLatin1Char(':'), 1).toUInt());
    r.state = ProbeResult::State::Answered;
    r.resultMs = 1700000000000;
    r.gamePingMs = 40;
    r.texts().summary.name = QStringLiteral("Alpha");
    return r;
}

// A results file of `rows` rows of a few bytes each, as a stranger could write one.
QByteArray tinyRows(int rows)
{
    QByteArray b = R"({"version":1,"when":1700000000000,"rows":[)";
    // A row after the first takes 25 bytes with its comma, so 26 a row and 64 for the frame are
    // enough for one allocation: 26,000,064 bytes for a million rows.
    b.reserve(rows * 26 + 64);
    for (int i = 0; i < rows; ++i)
        b += (i ? ",{" : "{") + QByteArray(R"("listed":"x","state":3})");
    return b + "]}";
}
}

// Most tests here put a file in a temporary directory, or bytes in memory, and check what
// ResultsCache or BrowserSourceFiles makes of it: the rows, and the `problem` or `note` meant for
// the user. Two also measure peak memory while reading.
class TestReadback : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Has to happen before a settings or cache path is first asked for. The settings test
        // below writes, moves and removes the settings file, which would otherwise be the user's
        // own.
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toLocal8Bit());
    }

    void aLinkInTheCachesPlaceIsReplacedNeverWrittenThrough()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("precious.txt"));
        const QString cache = dir.filePath(QStringLiteral("last-refresh.json"));
        writeFile(target, "the user's own words\n");
        QVERIFY(QFile::link(target, cache));
        // A link is not read as the program's file, and the next refresh replaces it.
        const ResultsCache::Loaded before = ResultsCache::load(cache);
        QVERIFY2(before.problem.contains(QStringLiteral("link")), qPrintable(before.problem));
        // save() returns the text of a problem, so an empty string means it worked.
        QCOMPARE(
            ResultsCache::save({answered(QStringLiteral("192.0.2.1:27910"))}, QDateTime::currentDateTime(), {}, cache),
            QString());
        // The three checks belong together: the link's target is untouched, the link itself is
        // gone, and a real file that can be read stands in its place.
        QCOMPARE(readFile(target), QByteArray("the user's own words\n"));
        QVERIFY(!QFileInfo(cache).isSymLink());
        QCOMPARE(ResultsCache::load(cache).rows.size(), 1);
        // A pipe or a device in its place is no file of ours either: read, it could hang or never end.
        const QString pipe = dir.filePath(QStringLiteral("pipe.json"));
        // Nobody writes to this pipe, so an ordinary open for reading would block for good: load()
        // has to recognise it beforehand.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(!ResultsCache::load(pipe).problem.isEmpty());
    }

    void rowsAreReadUpToTheCapAndTheCutIsSaid_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<bool>("said");
        // At the cap nothing is lost, so nothing may be said. One row more loads the same number,
        // with a note.
        QTest::newRow("at the cap") << ResultsCache::MaxRows << ResultsCache::MaxRows << false;
        QTest::newRow("one past it") << ResultsCache::MaxRows + 1 << ResultsCache::MaxRows << true;
        QTest::newRow("a million tiny rows") << 1000000 << ResultsCache::MaxRows << true;
    }
    void rowsAreReadUpToTheCapAndTheCutIsSaid()
    {
        QFETCH(int, rows);
        QFETCH(int, loaded);
        QFETCH(bool, said);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("last-refresh.json"));
        writeFile(file, tinyRows(rows));
        // Keeps the test on the row cap: a file above MaxBytes would be refused for its size and
        // load no rows.
        QVERIFY(QFileInfo(file).size() <= ResultsCache::MaxBytes);
        [[maybe_unused]] const qint64 idle = rssKb();
        // Resetting the peak just before load() makes `grown` include memory that load() takes and
        // gives back before it returns.
        resetPeak();
        const ResultsCache::Loaded l = ResultsCache::load(file);
        const qint64 grown = peakKb() - idle;
        QCOMPARE(l.problem, QString());
        QCOMPARE(l.rows.size(), loaded);
        QCOMPARE(!l.note.isEmpty(), said);
        // The message spells the number out, so it has to change together with MaxRows.
        if (said)
            QCOMPARE(l.note, QStringLiteral("only its first 20000 servers were read"));
        qInfo("%d rows: %lld kB above idle at the peak", rows, grown);
#ifndef ZENTROVA_ASAN
        // 50 * 1024 is 51,200 kB, about twice the million-row file itself, which is some 25
        // million bytes. Builds with the address sanitizer leave this out, because its own
        // bookkeeping memory would count too.
        QVERIFY2(grown < 50 * 1024, qPrintable(QString::number(grown)));
#endif
    }

    void aCacheLargerThanAnyRefreshWritesIsNotRead()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("last-refresh.json"));
        // Good JSON of a few rows, padded past the cap with blanks.
        QByteArray bytes = tinyRows(3);
        // The blanks go in right after the opening brace, where JSON allows them, so size is the
        // one thing wrong with the file.
        bytes.insert(1, QByteArray(ResultsCache::MaxBytes, ' '));
        writeFile(file, bytes);
        const ResultsCache::Loaded l = ResultsCache::load(file);
        QCOMPARE(l.rows.size(), 0);
        QCOMPARE(l.problem, QStringLiteral("it is larger than any this program writes"));
        writeFile(file, tinyRows(3));   // the same without the blanks is read
        QCOMPARE(ResultsCache::load(file).rows.size(), 3);
    }

    void aDamagedCacheIsRefusedWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Dropping the last seven bytes ends the text inside the last row's "state" key, with nine
        // whole rows before it.
        QTest::newRow("cut short") << tinyRows(10).chopped(7);
        // The length is given because the first byte is a null, at which a plain C string would
        // end and leave no bytes to test.
        QTest::newRow("not JSON") << QByteArray("\x00\xff garbage", 10);
        QTest::newRow("a row of no server") << QByteArray(R"({"version":1,"rows":[{"listed":"x","state":9}]})");
        // The first row is good and the second is the number 7. The good one must not be kept.
        QTest::newRow("a row that is no object") << QByteArray(R"({"version":1,"rows":[{"listed":"x","state":3},7]})");
        QTest::newRow("a bracket too many") << QByteArray(R"({"version":1,"rows":[{"listed":"x","state":3}]]})");
        QTest::newRow("nested past any depth written")
            << QByteArray(R"({"version":1,"x":)") + QByteArray(100, '[') + QByteArray(100, ']') + "}";
    }
    void aDamagedCacheIsRefusedWhole()
    {
        QFETCH(QByteArray, bytes);
        const ResultsCache::Loaded l = ResultsCache::parse(bytes);
        QCOMPARE(l.rows.size(), 0);
        QVERIFY2(l.problem.startsWith(QStringLiteral("it is damaged")), qPrintable(l.problem));
    }

    void whatIsWrittenIsReadBack()
    {
        PingHistory history;
        ProbeResult r = answered(QStringLiteral("192.0.2.7:27911"));
        // Quotation marks and a backslash in a name have to be escaped on writing and restored on
        // reading.
        r.texts().reply.players.append({5, 40, QStringLiteral("Ann \"the\" \\ one")});
        history.record(r);
        const ResultsCache::Loaded l = ResultsCache::parse(
            ResultsCache::serialize({r}, QDateTime::fromMSecsSinceEpoch(1700000000000), history));
        QCOMPARE(l.problem, QString());
        QCOMPARE(l.rows.size(), 1);
        QCOMPARE(l.rows[0].summary().name, QStringLiteral("Alpha"));
        QCOMPARE(l.rows[0].reply().players.value(0).name, QStringLiteral("Ann \"the\" \\ one"));
        QCOMPARE(l.when.toMSecsSinceEpoch(), 1700000000000);
        QCOMPARE(l.history.samples(QStringLiteral("192.0.2.7:27911")),
                 history.samples(QStringLiteral("192.0.2.7:27911")));
    }

    void hopCountsAreKeptForTheNextStart()
    {
        // Counted in one run: the next start shows them with their age, and the Ping Matcher's
        // list saved then has them (it wrote 0 for "not measured" before).
        ProbeResult r = answered(QStringLiteral("192.0.2.7:27911"));
        HopResult h;
        h.ip = r.ip;
        h.state = HopResult::State::Counted;
        h.hops = 7;
        h.countedMs = 1700000000000;
        const ResultsCache::Loaded l = ResultsCache::parse(
            ResultsCache::serialize({r}, QDateTime::fromMSecsSinceEpoch(1700000000000), {}, {h}));
        QCOMPARE(l.problem, QString());
        QCOMPARE(l.hops.size(), 1);
        // A hop count is stored by address, without a port.
        QCOMPARE(l.hops[0].ip, h.ip);
        QCOMPARE(l.hops[0].hops, 7);
        QCOMPARE(l.hops[0].countedMs, h.countedMs);
        RefreshSession session;
        session.showKept(l.rows);
        session.rows()->setHops(l.hops);
        // The list for the Ping Matcher is made from the model's rows, here row 0, so the kept
        // count must have reached the model by then.
        const auto records = MatcherRecords::of(*session.rows(), {0});
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].hops, 7);
        const QString tip = session.rows()->index(0, ServerTableModel::Hops).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("7 hops, counted ")), qPrintable(tip));
        QCOMPARE(session.rows()->index(0, ServerTableModel::Hops).data().toString(), QStringLiteral("7"));
    }

    void aSettingsFileFarLargerThanWrittenIsSetAsideWhole()
    {
        // 111 MB of settings, 5,000 masters among them: set aside, kept whole, said; the memory stays low.
        const QString file = BrowserSourceFiles::settings().fileName();
        QDir().mkpath(QFileInfo(file).absolutePath());
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The masters come first in the file, so reading just its beginning would find them;
            // the check for an empty list below rules that out.
            QByteArray masters = "[sources]\nmasters=";
            for (int i = 0; i < 5000; ++i)
                masters += (i ? ", " : "") + QByteArray("192.0.2.") + QByteArray::number(i % 250 + 1) + ":27900";
            f.write(masters + "\n[padding]\n");
            const QByteArray line = "k=" + QByteArray(1000, 'x') + "\n";
            for (int i = 0; i < 111 * 1024; ++i)
                f.write(line);
        }
        // Taken now, because the file is moved away before the two sizes are compared.
        const qint64 size = QFileInfo(file).size();
        [[maybe_unused]] const qint64 idle = rssKb();
        resetPeak();
        // Must come before settings() is read: QSettings would otherwise parse the whole file into
        // memory, which the limit below would show.
        const QString note = BrowserSourceFiles::setAsideOversizedSettings();
        QSettings s = BrowserSourceFiles::settings();
        RefreshSession session;
        session.setMasters(s.value(QStringLiteral("sources/masters")).toStringList());
        const qint64 grown = peakKb() - idle;
        qInfo("%lld MB of settings: %lld kB above idle at the peak", size >> 20, grown);
        QVERIFY2(note.contains(QStringLiteral("far larger than this program writes")), qPrintable(note));
        QVERIFY(note.contains(file + QStringLiteral(".too-large")));
        QCOMPARE(QFileInfo(file + QStringLiteral(".too-large")).size(), size);   // nothing of it lost
        QVERIFY(session.masters().isEmpty());
#ifndef ZENTROVA_ASAN
        QVERIFY2(grown < 50 * 1024, qPrintable(QString::number(grown)));
#endif
        QFile::remove(file + QStringLiteral(".too-large"));
        // One of ordinary size is read, its lists bounded: 5,000 masters become 32.
        QStringList many;
        for (int i = 0; i < 5000; ++i)
            many << QStringLiteral("192.0.2.%1:%2").arg(i % 250 + 1).arg(27900 + i / 250);
        {
            // Destroying `w` writes the file, which is then checked and read again.
            QSettings w = BrowserSourceFiles::settings();
            w.setValue(QStringLiteral("sources/masters"), many);
        }
        QCOMPARE(BrowserSourceFiles::setAsideOversizedSettings(), QString());
        session.setMasters(BrowserSourceFiles::settings().value(QStringLiteral("sources/masters")).toStringList());
        // The first entries are kept, in their order.
        QCOMPARE(session.masters(), many.mid(0, RefreshSources::MaxMasters));
        QFile::remove(file);
    }
};

// No display is needed: the table model is asked for its texts directly, without a view.
QTEST_GUILESS_MAIN(TestReadback)
#include "test_readback.moc"
