// Draws every window of the program with sample data into PNG files, as a user sees them:
//   screenshots OUTPUT-FOLDER SUFFIX
// Run it on the offscreen platform, once as it is and once with QT_SCALE_FACTOR=1.5.
#include "about/frmSplash.h"
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/BrowserStatus.h"
#include "browser_ui/SourcesBar.h"
#include "browser_ui/ServerDetails.h"
#include "browser/PingHistory.h"
#include "browser_ui/RemoteConsole.h"
#include "widgets/Prompts.h"
#include <QDateTime>
#include <QDialog>
#include <QMenu>
#include <QItemSelectionModel>
#include <QTableView>
#include "browser/ServerTableModel.h"
#include "probe/HopEngine.h"
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "widgets/ListBox.h"
#include "favorites/frmAddFav.h"
#include "favorites/frmFavorites.h"
#include "launch/frmLaunch.h"
#include "launch/frmSettings.h"
#include "matcher/MatchGrid.h"
#include "matcher/frmMatch.h"
#include "net/ZentrovaMod.h"
#include "probe/ServerStatus.h"
#include "probe/frmServinfo.h"
#include "tray/frmsrvpop.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
// Set once in main, before the first save, which builds each file name from them.
QString g_out, g_suffix;

// Shows the widget, lets pending events lay it out and paint it, then writes its picture. The
// widget stays shown afterwards, so a caller that wants it gone hides or closes it.
void save(QWidget* w, const QString& name)
{
    w->show();
    // Handling one event can post another, such as a layout request after the show, so the queue
    // is run several times. Timers that are due run here as well.
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
    // The suffix is joined on as it stands: folder "/tmp/shots", name "main" and suffix "-150"
    // give "/tmp/shots/main-150.png".
    const QString path = g_out + QLatin1Char('/') + name + g_suffix + QStringLiteral(".png");
    // grab() renders the widget itself and not the screen, so windows still open in front of it do
    // not show. A failed write is reported and the run goes on to the next picture.
    if (!w->grab().save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

// Puts each sample server in two places, a record in the state and a line in List1, tied together
// by the line's item data. It also logs a reply line for each.
void sampleServers(ProgramState& s, MainControls& c)
{
    const struct {
        int ping;
        const char* address;
        const char* name;
        const char* map;
        const char* players;
        bool fav;
    } rows[] = {
        {21, "10.0.1.7:27910", "Alpha Server", "q2dm1", "3/16", false},
        {34, "10.0.1.8:27911", "Bravo Clan Arena", "q2dm2", "0/ 8", true},
        {58, "10.0.1.9:27912", "Charlie Long Name Server Of The North", "base1", "10/12", false},
        {97, "10.0.2.4:27910", "Delta Deathmatch", "q2dm8", "6/16", false},
    };
    for (const auto& r : rows) {
        ServerRecord rec;
        rec.address = ZentrovaMod::AddrToLong(QString::fromLatin1(r.address).section(QLatin1Char(':'), 0, 0));
        rec.port = QString::fromLatin1(r.address).section(QLatin1Char(':'), 1).toInt();
        rec.ping = r.ping;
        rec.name = ServerLine::fixed(QString::fromLatin1(r.name), ServerLine::NameWidth);
        rec.version = QStringLiteral("3.20 ");
        rec.favorite = r.fav ? 1 : 0;
        s.appendServer(rec);
        const QString line = ServerLine::build(r.ping, r.fav, QString::fromLatin1(r.address),
                                               QString::fromLatin1(r.name), QStringLiteral("3.20 "),
                                               QString::fromLatin1(r.map), QString::fromLatin1(r.players));
        // The sorted list may place a line anywhere, so its row cannot stand for its record. The
        // item data does, taken from ServerCount after the record was appended.
        ListBox::setItemData(c.List1, ListBox::addSorted(c.List1, line), s.ServerCount);
        ListBox::add(c.lbReturn,
                     QStringLiteral("Reply from %1: time =%2ms. TTL=90")
                         .arg(QString::fromLatin1(r.address).section(QLatin1Char(':'), 0, 0))
                         .arg(r.ping));
    }
    // Rows count from 0: this is the second line in sorted order, not necessarily the second
    // sample.
    c.List1->setCurrentRow(1);
}

// Fills the state for three players and 40 servers. Players and servers both count from 1, so
// index 0 of every list is a placeholder.
void sampleMatcher(ProgramState& s)
{
    s.PlayerCount = 3;
    s.MatchServerCount = 40;
    s.PlayerNames = {QString(), QStringLiteral("Anna").leftJustified(15), QStringLiteral("Bert").leftJustified(15),
                     QStringLiteral("Cleo").leftJustified(15)};
    // Drops earlier rows and leaves one empty row for the unused player 0; the loop then appends
    // player p at index p.
    s.PlayerRecords.assign(1, {});
    for (int p = 1; p <= 3; ++p) {
        // Starts with one blank record for the unused server 0, so that server k lands at index k.
        std::vector<ServerRecord> row(1);
        for (int k = 1; k <= 40; ++k) {
            ServerRecord r;
            r.address = ZentrovaMod::AddrToLong(QStringLiteral("10.0.3.%1").arg(k));
            r.port = 27910;
            r.name = ServerLine::fixed(QStringLiteral("Server %1").arg(k), ServerLine::NameWidth);
            r.version = QStringLiteral("3.20 ");
            // Made-up but repeatable figures: hops run from 2 to 10 and pings from 20 to 153.
            // Player 2 and server 5 give 10 % 9 + 2 = 3 hops and 20 + 70 % 140 = 90 ms.
            r.hops = (k * p) % 9 + 2;
            r.ping = 20 + (k * 7 * p) % 140;
            row.push_back(r);
        }
        s.PlayerRecords.push_back(row);
    }
}
}

// Draws the windows one after another in a single process, without ever entering the application's
// main event loop: events are handled inside save() and while a modal box is open. The older
// windows share one ProgramState, so sample data put in for one is there for the next.
int main(int argc, char* argv[])
{
    // Has to exist before any widget. It also takes Qt's own options, such as -platform, out of
    // argc and argv, so the count below sees only the program's arguments.
    QApplication app(argc, argv);
    // The suffix is required even when it is empty; pass "" then.
    if (argc < 3) {
        std::fprintf(stderr, "usage: screenshots OUTPUT-FOLDER SUFFIX\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    g_suffix = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(g_out);
    // Declared before all the windows, so its folder is removed only after they are destroyed.
    QTemporaryDir work;   // the program's files go here, not into the caller's folder
    QDir::setCurrent(work.path());
    ProgramState& s = programState();

    frmZentrova main(s);
    main.Form_Load();
    MainControls& c = main.controls();
    // Comes after Form_Load, so that loading the form cannot overwrite the samples.
    sampleServers(s, c);
    c.Statusbar->setText(QStringLiteral("Done..."));
    save(&main, QStringLiteral("main"));

    // Both lists are emptied together, because an address finds its description by row number.
    c.lbFav->clear();
    c.lbFavDesc->clear();
    for (const auto& [a, d] :
         {std::pair{"10.0.1.8:27911", "Bravo Clan Arena"}, std::pair{"10.0.1.9:27912", "Charlie"}}) {
        // Each address carries the row of its description as item data: 0 for the first pair, 1
        // for the second. The two appends go to different lists, so the order in which the
        // arguments are evaluated does not matter.
        ListBox::setItemData(c.lbFav, ListBox::add(c.lbFav, QString::fromLatin1(a)),
                             ListBox::add(c.lbFavDesc, QString::fromLatin1(d)));
    }
    // Owned by the main window, which deletes it at the latest when it is destroyed itself; favs
    // is not used after its close() below.
    auto* favs = new frmFavorites(s, c, &main);
    save(favs, QStringLiteral("favorites"));
    {
        // Works on the two lists of the favourites window, so its scope ends before that window is
        // closed.
        frmAddFav add(s, favs->List1, favs->List2, favs);
        add.txtServer->setText(QStringLiteral("10.0.2.4:27910"));
        add.txtServerDesc->setText(QStringLiteral("Delta Deathmatch"));
        save(&add, QStringLiteral("add-favorite"));
    }
    favs->close();

    frmSettings settings(s, &main);
    settings.Text1->setText(QStringLiteral("/usr/games/quake2"));
    save(&settings, QStringLiteral("settings"));

    // Laid out like a status answer: four 0xff characters and "print", a line of \key\value pairs,
    // then a line per player with score, ping and quoted name. Anna has score 12 and ping 34.
    frmServinfo info(ServerStatus::infoText(QStringLiteral(
                         "\xff\xff\xff\xffprint\n\\hostname\\Bravo Clan Arena\\mapname\\q2dm2"
                         "\\maxclients\\8\\dmflags\\16\\gamename\\baseq2\n12 34 \"Anna\"\n7 51 \"Bert\"\n")),
                     &main);
    save(&info, QStringLiteral("server-info"));

    // The form is handed nothing but the state, so the state is filled first.
    sampleMatcher(s);
    frmMatch matcher(s, &main);
    save(&matcher, QStringLiteral("matcher"));
    // The scroll bar has its range only once the grid has been laid out, so this must follow the
    // first save.
    matcher.MSFlexGrid1->verticalScrollBar()->setValue(matcher.MSFlexGrid1->verticalScrollBar()->maximum());
    save(&matcher, QStringLiteral("matcher-scrolled"));
    matcher.hide();

    frmLaunch launcher(s, c);
    save(&launcher, QStringLiteral("launcher"));
    // This class deletes itself when closed, and here it lives on the stack, so it must never be
    // closed, only left to go out of scope.
    frmsrvpop pop;
    pop.setWindowTitle(QStringLiteral("Bravo Clan Arena"));
    pop.Text1->setPlainText(QStringLiteral("PLAYER STATUS:\n12 34 \"Anna\"\n7 51 \"Bert\"\n"));
    save(&pop, QStringLiteral("launcher-players"));

    frmSplash splash;
    save(&splash, QStringLiteral("splash"));

    // The browser after a refresh: sample rows, one silent, one without pings.
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toLocal8Bit());
    // Both variables are set before the window is made, so that the paths it looks up from them
    // lie in the temporary folder.
    qputenv("XDG_CACHE_HOME", work.filePath(QStringLiteral("cache")).toLocal8Bit());
    BrowserWindow browser;
    browser.sourcesBar()->listUrl->setText(QStringLiteral("http://lists.example/q2servers.txt"));
    // A ping or icmp of -1 means no time was measured. Code below picks rows by position (1 is
    // Bravo, 3 is Delta), so a row added or moved changes what those lines refer to.
    const struct {
        const char* address;
        const char* name;
        const char* map;
        const char* game;
        int players, max, ping, icmp, lost;
        bool down;
    } rows[] = {
        // Sample addresses of blocks the system's country data places (nothing is sent to them).
        {"85.214.0.1:27910", "Alpha Server", "q2dm1", "baseq2", 3, 16, 19, 21, 0, false},
        {"62.210.0.1:27911", "Bravo Clan Arena", "q2dm2", "arena", 3, 8, 33, 34, 0, false},
        {"81.2.69.160:27912", "Charlie Long Name Server Of The North", "base1", "baseq2", 10, 12, 56, -1, 3, false},
        {"200.160.0.1:27910", "Delta CTF", "q2ctf1", "ctf", 6, 16, 95, 97, 1, false},
        {"95.163.0.1:27910", "", "", "", 0, 0, -1, 120, 3, true},
    };
    QVector<ProbeResult> results;
    for (const auto& r : rows) {
        ProbeResult p;
        p.addressText = QString::fromLatin1(r.address);
        p.ip = IpAddress::v4(QHostAddress(p.addressText.section(QLatin1Char(':'), 0, 0)).toIPv4Address());
        p.port = static_cast<quint16>(p.addressText.section(QLatin1Char(':'), 1).toUInt());
        p.state = r.down ? ProbeResult::State::Down : ProbeResult::State::Answered;
        p.gamePingMs = r.ping;
        p.icmpMs = r.icmp;
        p.sent = 6;
        p.queryAttempts = 3;
        p.lost = r.lost;
        p.texts().summary.name = QString::fromLatin1(r.name);
        p.texts().summary.map = QString::fromLatin1(r.map);
        p.texts().summary.game = QString::fromLatin1(r.game);
        p.texts().summary.version = QStringLiteral("q2pro r1504~924ff7e Dec 10 2026 Linux x86_64");
        p.texts().summary.players = r.players;
        p.texts().summary.maxPlayers = r.max;
        p.resultMs = QDateTime::currentMSecsSinceEpoch();
        results.append(p);
    }
    // These edits come before reset(), which hands the results to the model.
    results[1].texts().summary.needPass = StatusReply::Summary::PlayPassword;   // a locked server
    results[3].texts().summary.needPass = StatusReply::Summary::SpectatorPassword;
    results[1].texts().reply.settings = {{QStringLiteral("hostname"), QStringLiteral("Bravo Clan Arena")},
                                         {QStringLiteral("mapname"), QStringLiteral("q2dm2")},
                                         {QStringLiteral("dmflags"), QStringLiteral("1044")},
                                         {QStringLiteral("fraglimit"), QStringLiteral("30")},
                                         {QStringLiteral("timelimit"), QStringLiteral("15")}};
    // Score, ping and name; the console text further down repeats the same figures.
    results[1].texts().reply.players = {
        {24, 31, QStringLiteral("Anna")}, {17, 48, QStringLiteral("Bert")}, {9, 35, QStringLiteral("Cleo")}};
    browser.model()->reset(results);
    browser.model()->setFavorites({QStringLiteral("62.210.0.1:27911")});
    // Recently joined, and a history of refreshes with a gap and a jump at the end.
    QHash<QString, QDateTime> recent{{QStringLiteral("85.214.0.1:27910"), QDateTime::currentDateTime().addSecs(-3600)}};
    browser.model()->setRecent(recent);
    {
        PingHistory history;
        // One entry per refresh, oldest first; -1 is a refresh without an answer.
        const int pings[] = {31, 29, 30, 34, 33, -1, 30, 28, 29, 41, 36, 33, 30, 31, 29, 32, 30};
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < int(std::size(pings)); ++i)
            for (int k = 0; k < results.size(); ++k) {
                ProbeResult past = results[k];
                // Refreshes lie five minutes apart: with 17 entries the first is 85 minutes old
                // and the last 5.
                past.resultMs = now - (std::size(pings) - i) * 300000;
                // A server that is down in the samples stays down throughout its history.
                past.state = pings[i] < 0 || past.state == ProbeResult::State::Down ? ProbeResult::State::Down
                                                                                    : ProbeResult::State::Answered;
                // The list is written for Bravo, whose ping is 33; other servers are shifted by
                // their difference from it, so Alpha (19) starts at 31 + 19 - 33 = 17. Delta's
                // last value is set to 40, where the formula would give 92.
                past.gamePingMs = k == 3 && i == int(std::size(pings)) - 1 ? 40 : pings[i] + results[k].gamePingMs - 33;
                history.record(past);
            }
        browser.model()->setHistory(history);
    }
    browser.model()->setBuddies({QStringLiteral("anna")});   // a buddy hit: the Bravo row
    // Counted hops, and one server whose path gave no answer.
    QVector<HopResult> hops;
    // Matched to the results by position, so it needs at least one entry per row; -1 is the path
    // without an answer.
    const int counts[] = {7, 9, 12, 14, -1};
    for (int k = 0; k < results.size(); ++k) {
        HopResult h;
        h.ip = results[k].ip;
        h.state = counts[k] > 0 ? HopResult::State::Counted : HopResult::State::NoAnswer;
        h.hops = counts[k];
        h.problem = counts[k] > 0 ? QString() : QStringLiteral("no answer within 30 hops");
        hops.append(h);
    }
    browser.model()->setHops(hops);
    // Fixed text, not counted from the rows: keep it in step with the samples when they change.
    browser.statusLine()->text->setText(
        QStringLiteral("5 servers: 4 answered, 1 down. Buddies playing: Anna on Bravo Clan Arena"));
    browser.statusLine()->lastRefresh->setText(QStringLiteral("Last refresh 21:30:05"));
    browser.resize(1160, 560);
    // Selected without becoming current: a current row would ask its server, and these are samples.
    browser.table()->selectionModel()->select(browser.table()->model()->index(1, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    browser.details()->showServer(browser.model()->row(1), false);   // no query: these addresses are samples
    save(&browser, QStringLiteral("browser"));
    save(browser.details(), QStringLiteral("ping-history"));

    // The row's menu and the header's, as the right button opens them.
    browser.rowMenuShown = [](QMenu& menu) { save(&menu, QStringLiteral("row-menu")); };
    // The hook must be set before this call, which opens the menu. The point is the centre of the
    // cell in the second row and eighth column, in the viewport's coordinates.
    browser.showRowMenu(browser.table()->visualRect(browser.table()->model()->index(1, 7)).center());
    browser.columnMenuShown = [](QMenu& menu) { save(&menu, QStringLiteral("column-menu")); };
    browser.showColumnMenu(QPoint(200, 5));

    // The password box of a locked server.
    QTimer::singleShot(0, [] {
        // password() below blocks until its box closes, so this queued function does its work from
        // inside the box's event loop. Nothing between here and that call may process events, as
        // save() does, or it would run before the box exists and find nothing.
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* field = box->findChild<QLineEdit*>(QStringLiteral("password")))
                field->setText(QStringLiteral("secret"));
            save(box, QStringLiteral("password-dialog"));
            // Ends the box's event loop; without it the run would wait for a user.
            box->reject();
        }
    });
    PasswordRequest request;
    request.caption = QStringLiteral("Join server");
    request.text = QStringLiteral("Bravo Clan Arena (62.210.0.1:27911) asks for a password to join.");
    request.canRemember = true;
    DialogPrompts().password(&browser, request);

    // A remote console after two commands.
    browser.consoleOpened = [](RemoteConsole& console) {
        console.passwordBox()->setText(QStringLiteral("rconpass"));
        // The transcript is set directly, so neither command in it is sent.
        console.output()->setPlainText(QStringLiteral(
            "] status\nmap              : q2dm2\nnum score ping name            lastmsg address               qport\n"
            "--- ----- ---- --------------- ------- --------------------- ------\n"
            "  0    24   31 Anna                  0 198.51.100.23:27901   31337\n"
            "  1    17   48 Bert                  0 203.0.113.40:27901    4410\n"
            "  2     9   35 Cleo                  0 192.0.2.77:27901      2205\n"
            "] map q2dm8\n"));
        console.commandBox()->setText(QStringLiteral("timelimit 20"));
        console.resize(640, 360);
        save(&console, QStringLiteral("remote-console"));
        console.close();
    };
    // trigger() runs the action within this call, so consoleOpened has to be set by now.
    browser.action(QStringLiteral("remoteConsole"))->trigger();

    // The first window of a new user: nothing yet, and what to do.
    QTemporaryDir fresh;
    // Pointed at a second, empty folder before the next window is made, so that it finds nothing
    // the first one stored.
    qputenv("XDG_CONFIG_HOME", fresh.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", fresh.filePath(QStringLiteral("cache")).toLocal8Bit());
    BrowserWindow empty;
    empty.resize(1160, 560);
    save(&empty, QStringLiteral("browser-empty"));
    return 0;
}
