// Countries from the system's IP-to-country data, and the browser's Country column and filter
// on simulated servers whose loopback addresses a test database places in countries.
#include "browser/BrowserSources.h"
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/BrowserStatus.h"
#include "browser_ui/SourcesBar.h"
#include "browser/ServerSortModel.h"
#include "browser/ServerTableModel.h"
#include "country/CountryLookup.h"
#include "support/Files.h"
#include "support/Peers.h"
#include "support/ShownRows.h"
#include "support/TestWindow.h"
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The installed databases, one per address family. Tests that use them depend on what the system
// package ships, so they ask about well-known addresses only.
const QString LegacyV4 = QStringLiteral("/usr/share/GeoIP/GeoIP.dat");
const QString LegacyV6 = QStringLiteral("/usr/share/GeoIP/GeoIPv6.dat");

// Dereferences the parse result without looking at it, so the text must be a valid address; the
// callers pass literals that are.
IpAddress ip(const QString& text) { return *IpAddress::parse(text); }

// A MaxMind-format database of the given networks ("198.51.100.0/24=DE:Germany").
bool makeMmdb(const QString& file, const QStringList& networks)
{
    // The script gets the output path first, then one argument per network. The wait blocks for at
    // most 10 seconds and returns false if python3 cannot start, so the exit code is read only
    // after the script has ended.
    QProcess p;
    p.start(QStringLiteral("python3"),
            QStringList{QStringLiteral(ZENTROVA_SOURCE_DIR "/tests/support/make_mmdb.py"), file} + networks);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}
}

// Runs from the lookup alone up to whole browser windows. The slots share m_dir, so each gives its
// files and settings folders names of their own there. The XDG variables are set for the whole
// process, so a slot that opens a window sets them first.
class TestCountry : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void knownAddressesFromTheInstalledDatabase()
    {
        QVERIFY2(QFile::exists(LegacyV4), "the package geoip-database is not installed");
        // An empty candidate list leads straight to the legacy files. source() then names the IPv4
        // file, though IPv6 addresses are answered too.
        CountryLookup lookup({}, LegacyV4, LegacyV6);
        QVERIFY(lookup.available());
        QCOMPARE(lookup.source(), LegacyV4);
        const struct {
            const char* address;
            const char* code;
            const char* name;
        } cases[] = {
            {"8.8.8.8", "US", "United States"},
            {"193.99.144.80", "DE", "Germany"},
            {"212.58.244.1", "GB", "United Kingdom"},
            {"133.11.0.1", "JP", "Japan"},
            {"200.160.0.1", "BR", "Brazil"},
            {"130.104.1.1", "BE", "Belgium"},
            {"2001:4860:4860::8888", "US", "United States"},
            {"127.0.0.1", "", ""},
            {"10.0.0.1", "", ""},
        };
        for (const auto& c : cases) {
            const CountryLookup::Country& found = lookup.country(ip(QString::fromLatin1(c.address)));
            QCOMPARE(found.code, QString::fromLatin1(c.code));
            QCOMPARE(found.name, QString::fromLatin1(c.name));
        }
        // A default-constructed address is a valid argument and gives an empty country.
        QVERIFY(lookup.country(IpAddress()).code.isEmpty());
    }

    void aMaxMindDatabaseComesFirstAndADamagedOneIsPassedOver()
    {
        const QString good = m_dir.filePath(QStringLiteral("good.mmdb"));
        QVERIFY(
            makeMmdb(good, {QStringLiteral("198.51.100.0/24=DE:Germany"), QStringLiteral("203.0.113.0/25=JP:Japan")}));
        const QString damaged = m_dir.filePath(QStringLiteral("damaged.mmdb"));
        // This file exists and has a plausible size but is no database, so a check for existence
        // alone would wrongly accept it.
        writeFile(damaged, QByteArray(4096, 'x'));
        const QString missing = m_dir.filePath(QStringLiteral("missing.mmdb"));

        // The good file stands last on purpose: reaching it shows that an absent path and an
        // unreadable file are both skipped, and that the legacy data is not used while a candidate
        // opens.
        CountryLookup lookup({missing, damaged, good}, LegacyV4, LegacyV6);
        QCOMPARE(lookup.source(), good);
        QCOMPARE(lookup.country(ip(QStringLiteral("198.51.100.7"))).code, QStringLiteral("DE"));
        QCOMPARE(lookup.country(ip(QStringLiteral("203.0.113.5"))).name, QStringLiteral("Japan"));
        QVERIFY(lookup.country(ip(QStringLiteral("203.0.113.200"))).code.isEmpty());
        // An IPv6 address in an IPv4 database: not known, nothing worse.
        QVERIFY(lookup.country(ip(QStringLiteral("2001:db8::1"))).code.isEmpty());

        // Only damaged files: the legacy data serves.
        CountryLookup fallback({damaged}, LegacyV4, LegacyV6);
        QCOMPARE(fallback.source(), LegacyV4);
        QCOMPARE(fallback.country(ip(QStringLiteral("193.99.144.80"))).code, QStringLiteral("DE"));

        // With no source at all, country() still answers, with an empty country. The address asked
        // is the one just found in Germany, so the empty result comes from the lack of data and
        // not from the address.
        CountryLookup none({missing}, m_dir.filePath(QStringLiteral("no.dat")), QString());
        QVERIFY(!none.available());
        QVERIFY(none.country(ip(QStringLiteral("193.99.144.80"))).code.isEmpty());
    }

    void flagsFromTheInstalledSet()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/usr/share/iso-flags-svg/country-4x3/de.svg")),
                 "the package iso-flags-svg is not installed");
        // The code is upper case while the file is de.svg, so flag() has to bridge the case. A
        // pixmap is drawn because an icon can be non-null and still render nothing.
        QVERIFY(!CountryLookup::flag(QStringLiteral("DE")).pixmap(QSize(20, 15)).isNull());
        // Empty, a two-letter code with no flag, a text with path parts, and a single letter: each
        // must give a null icon.
        for (const QString& bad : {QString(), QStringLiteral("qq"), QStringLiteral("../x"), QStringLiteral("d")})
            QVERIFY2(CountryLookup::flag(bad).isNull(), qPrintable(bad));
    }

    // The browser on simulated servers: the column, its tip, the sort and "country:".
    void theBrowserShowsSortsAndFiltersByCountry()
    {
        QTemporaryDir home;
        // The settings in the suite's own folder, which outlives any late write of the window's.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config-browser")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache-browser")).toLocal8Bit());
        // Must come before Zentrova.fav is written below, since that name is relative and has to
        // land in this folder.
        QVERIFY(QDir::setCurrent(home.path()));
        Peers::Q2SimServers sims;
        QVERIFY(
            sims.start({QStringLiteral("127.0.0.41:27910;name=Berlin"), QStringLiteral("127.0.0.42:27910;name=Osaka"),
                        QStringLiteral("127.0.0.43:27910;name=Nowhere")}));
        // Each entry is an address line and a name line. The saved names B, O and N differ from
        // the simulated ones, so a later match on Osaka or Berlin rests on what the server
        // answered.
        writeFile(QStringLiteral("Zentrova.fav"),
                  "127.0.0.41:27910\r\nB\r\n127.0.0.42:27910\r\nO\r\n127.0.0.43:27910\r\nN\r\n");
        const QString db = home.filePath(QStringLiteral("loopback.mmdb"));
        QVERIFY(makeMmdb(db, {QStringLiteral("127.0.0.41/32=DE:Germany"), QStringLiteral("127.0.0.42/32=JP:Japan")}));
        // The legacy paths are empty so that installed data cannot answer in place of the test's
        // own. The model is handed the addresses of both lookups, so they are declared before the
        // window and outlive its deletion below.
        CountryLookup lookup({db}, QString(), QString());
        CountryLookup nothing({}, QString(), QString());

        ScriptedPrompts* prompts = nullptr;
        // Begun before the window is built and ended after it is deleted, so the pair spans the
        // window's whole life.
        TestPrompts::begin(prompts);
        auto* w = new BrowserWindow;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Without the list source the refresh needs no list server, and the counts of three below
        // hold for the favourites alone.
        w->sourcesBar()->useList->setChecked(false);
        w->model()->setCountries(&lookup);
        w->action(QStringLiteral("refreshAll"))->trigger();
        // Both conditions are needed: echoes may still be pending when the engine has stopped
        // running, and a late one could change rows while they are checked.
        QVERIFY(Peers::waitFor([&] { return !w->engine()->running() && w->engine()->echoesPending() == 0; }, 15000));
        // This is the view's own model, so its row numbers follow the sort and the filter. The
        // lambda therefore looks the row up by address on each call instead of keeping an index.
        QAbstractItemModel* shown = w->table()->model();
        auto country = [&](const QString& address, int role) {
            return shown->index(shownRow(w->table(), address), ServerTableModel::Country).data(role);
        };
        // The cell splits its content by role: the code as text, the full name as tip and
        // accessible text, the flag as decoration.
        QCOMPARE(country(QStringLiteral("127.0.0.41:27910"), Qt::ToolTipRole).toString(), QStringLiteral("Germany"));
        QVERIFY(country(QStringLiteral("127.0.0.41:27910"), Qt::DecorationRole).value<QIcon>().pixmap(16).width() > 0);
        QCOMPARE(country(QStringLiteral("127.0.0.42:27910"), Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Japan"));
        QCOMPARE(country(QStringLiteral("127.0.0.41:27910"), Qt::DisplayRole).toString(), QStringLiteral("DE"));
        QCOMPARE(country(QStringLiteral("127.0.0.43:27910"), Qt::DisplayRole).toString(), QString());
        // Visual positions count from zero, so this is the third place from the left, whatever the
        // column's number in the model.
        QCOMPARE(w->table()->horizontalHeader()->visualIndex(ServerTableModel::Country), 2);

        // A to Z, the unknown last.
        w->table()->sortByColumn(ServerTableModel::Country, Qt::AscendingOrder);
        // DE, then JP, then the row without a code. An ordinary ascending string sort would put
        // the empty code first, so the unknown must be ordered apart.
        QCOMPARE(shownRow(w->table(), QStringLiteral("127.0.0.41:27910")), 0);
        QCOMPARE(shownRow(w->table(), QStringLiteral("127.0.0.42:27910")), 1);
        QCOMPARE(shownRow(w->table(), QStringLiteral("127.0.0.43:27910")), 2);

        // Case is ignored, a comma means either country, a space after the colon is allowed, and
        // further words must match as well. So "country:DE,jp" keeps Berlin and Osaka, while
        // "country:jp Berlin" keeps none, because Berlin is in DE.
        for (const auto& [filter, rows] :
             std::initializer_list<std::pair<QString, int>>{{QStringLiteral("country:de"), 1},
                                                            {QStringLiteral("country:DE,jp"), 2},
                                                            {QStringLiteral("country:jp Osaka"), 1},
                                                            {QStringLiteral("country:jp Berlin"), 0},
                                                            {QStringLiteral("country:fr"), 0},
                                                            {QStringLiteral("country: de"), 1},
                                                            {QStringLiteral("country: jp osaka"), 1},
                                                            {QString(), 3}}) {
            w->sourcesBar()->quickFilter->setText(filter);
            // Polls until the count matches, so the check also holds if the filter takes effect
            // some time after setText returns.
            QTRY_COMPARE(shown->rowCount(), rows);
        }
        w->sourcesBar()->quickFilter->setText(QStringLiteral("country:xx"));
        QTRY_COMPARE(w->statusLine()->shownCount->text(),
                     QStringLiteral("0 of 3 shown: none in that country (two-letter codes, or lan)"));
        w->sourcesBar()->quickFilter->setText(QStringLiteral("country:de"));
        // Waiting for the row comes first, because the label on the next line is compared once,
        // without polling.
        QTRY_COMPARE(shown->index(0, ServerTableModel::Name).data().toString(), QStringLiteral("Berlin"));
        QCOMPARE(w->statusLine()->shownCount->text(), QStringLiteral("1 of 3 shown"));
        // Cleared before the data is taken away: a leftover country:de could hide the very row the
        // next check looks up.
        w->sourcesBar()->quickFilter->clear();

        // Without country data: a dash, and the header says what to install.
        w->model()->setCountries(&nothing);
        QCOMPARE(country(QStringLiteral("127.0.0.41:27910"), Qt::DisplayRole).toString(), QStringLiteral("\u2013"));
        QVERIFY(shown->headerData(ServerTableModel::Country, Qt::Horizontal, Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("install the package geoip-database")));
        delete w;
        TestPrompts::end(prompts);
    }

    void aLocalNetworkAddressIsMarkedAsSuch()
    {
        // XQF marks a LAN server; here "LAN" in the cell, a tip that says why, and country:lan.
        for (const auto& [text, local] : std::initializer_list<std::pair<const char*, bool>>{{"10.1.2.3", true},
                                                                                             {"172.16.0.1", true},
                                                                                             {"172.32.0.1", false},
                                                                                             {"192.168.7.7", true},
                                                                                             {"100.64.0.1", true},
                                                                                             {"100.128.0.1", false},
                                                                                             {"169.254.1.1", true},
                                                                                             {"127.0.0.1", false},
                                                                                             {"8.8.4.4", false},
                                                                                             {"fd12::1", true},
                                                                                             {"fe80::1%1", true},
                                                                                             {"2001:db8::1", false}})
            QVERIFY2(IpAddress::parse(QString::fromLatin1(text))->isLocalNetwork() == local, text);
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("one.mmdb"));
        // Holds neither address used below. It is there so that the model has country data;
        // without it an unplaced address would show a dash instead of an empty cell.
        QVERIFY(makeMmdb(db, {QStringLiteral("192.0.2.1/32=DE:Germany")}));
        CountryLookup lookup({db}, QString(), QString());
        ServerTableModel model;
        model.setCountries(&lookup);
        QVector<ProbeResult> rows;
        // The rows are filled in by hand, with no probing. The loop variable hides the ip()
        // helper, hence the direct call to parse.
        for (const char* ip : {"192.168.1.5", "203.0.113.5"}) {
            ProbeResult r;
            r.addressText = QString::fromLatin1(ip) + QStringLiteral(":27910");
            r.ip = *IpAddress::parse(QString::fromLatin1(ip));
            r.port = 27910;
            r.state = ProbeResult::State::Answered;
            rows << r;
        }
        model.reset(rows);
        QCOMPARE(model.index(0, ServerTableModel::Country).data().toString(), QStringLiteral("LAN"));
        QVERIFY(model.index(0, ServerTableModel::Country)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("local network")));
        QCOMPARE(model.index(1, ServerTableModel::Country).data().toString(), QString());
        ServerSortModel sort;
        sort.setSourceModel(&model);
        ServerSortModel::Filter lan;
        lan.text = QStringLiteral("country:lan");
        sort.setFilter(lan);
        QCOMPARE(sort.rowCount(), 1);
    }

    // A column layout saved before the Country column: the new column is shown, the rest kept.
    void aLayoutSavedWithFewerColumnsKeepsItsOrder()
    {
        // A folder apart from the browser test's, so that neither test reads or overwrites the
        // other's saved layout.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config-layout")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache-layout")).toLocal8Bit());
        QByteArray old;
        {
            // The column count is Country's own number, so this header has just the columns
            // numbered below it, and the saved state knows nothing of Country.
            QStandardItemModel twelve(0, ServerTableModel::Country);
            QTableView view;
            view.setModel(&twelve);
            // moveSection works on visual positions, so the column's number is converted first;
            // hideSection below takes the number itself.
            view.horizontalHeader()->moveSection(view.horizontalHeader()->visualIndex(ServerTableModel::Name), 0);
            view.horizontalHeader()->hideSection(ServerTableModel::Version);
            old = view.horizontalHeader()->saveState();
        }
        // Stored before the window is built, because the checks below expect the layout to be in
        // place right after construction.
        BrowserSourceFiles::settings().setValue(QStringLiteral("window/columns"), old);
        ScriptedPrompts* prompts = nullptr;
        TestPrompts::begin(prompts);
        auto* w = new BrowserWindow;
        QHeaderView* h = w->table()->horizontalHeader();
        QCOMPARE(h->count(), int(ServerTableModel::ColumnCount));
        QCOMPARE(h->visualIndex(ServerTableModel::Name), 0);
        QVERIFY(h->isSectionHidden(ServerTableModel::Version));
        QVERIFY(!h->isSectionHidden(ServerTableModel::Country));
        // Checked besides the hidden flag, since a section can count as shown and still have no
        // width.
        QVERIFY(h->sectionSize(ServerTableModel::Country) > 0);
        delete w;
        TestPrompts::end(prompts);
    }
};

// Creates a full QApplication, which the windows and table views here need; the guiless variant
// would not do.
QTEST_MAIN(TestCountry)
#include "test_country.moc"
