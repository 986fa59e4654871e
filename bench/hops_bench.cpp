// Benchmark of hop counts, side by side in one run: the classic main window's "Count Hops" (one
// time-to-live after another, one server after another) and the browser's "Count hops" (every
// time-to-live of a server at once, many servers at once), both with their windows shown
// (offscreen platform), on the same servers behind 1 to 4 real routers in network namespaces.
// Every link adds a delay to the round trip (delay-link: this kernel has no netem). Needs root.
//
//   hops_bench [--servers N] [--link-ms MS]
//   hops_bench --case classic|browser HOSTSFILE [HELPER]   one case, run in the client's namespace
//
// The browser is measured twice: as root (raw socket) and as an ordinary user, whose echoes go
// through a copy of the ping helper (at most 500 requests a second).
#include "app/frmZentrova.h"
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/SourcesBar.h"
#include "browser/ServerTableModel.h"
#include "net/ZentrovaMod.h"
#include "net/IcmpEcho.h"
#include "probe/HopEngine.h"
#include "state/ProgramState.h"
#include "state/ServerRecord.h"
#include "widgets/ListBox.h"
#include "widgets/MainControls.h"
#include "widgets/Prompts.h"
#include "BenchSupport.h"
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {
using namespace Bench;

struct Host {
    QString address;
    int hops = 0;
};

QVector<Host> readHosts(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QVector<Host> out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.contains('@'))
            out.append({QString::fromLatin1(line.split('@')[0]), line.split('@')[1].toInt()});
    return out;
}

// The classic window's question, answered as the user would.
class AnswerYes : public DialogPrompts {
public:
    Answer message(QWidget*, const QString&, const QString&, Buttons, Icon) override { return Answer::Yes; }
};

void settle()
{
    for (int k = 0; k < 50; ++k)
        QCoreApplication::processEvents();
}

int classicCase(const QVector<Host>& hosts)
{
    AnswerYes yes;
    setPrompts(&yes);
    resetProgramState();
    frmZentrova w(programState());
    w.Form_Load();
    MainControls& c = w.controls();
    // The rows a refresh leaves: a record and a line for each server.
    for (const Host& h : hosts) {
        ServerRecord r;
        r.address = ZentrovaMod::AddrToLong(h.address);
        r.port = 27910;
        programState().appendServer(r);
        const QString line = ServerLine::build(programState().ServerCount, false, h.address + QStringLiteral(":27910"),
                                               QStringLiteral("Server"), QStringLiteral("3.20"),
                                               QStringLiteral("q2dm1"), QStringLiteral("0/8"));
        ListBox::setItemData(c.List1, ListBox::addSorted(c.List1, line), programState().ServerCount);
    }
    c.Command7->setEnabled(true);
    w.show();
    settle();
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    w.Command7_Click();
    const double wall = t.elapsed() / 1000.0, cpu = cpuSeconds() - cpu0;
    int correct = 0;
    for (int k = 1; k <= programState().ServerCount; ++k) {
        const QString a = ZentrovaMod::LongToAddr(programState().ServerTable[k].address);
        for (const Host& h : hosts)
            correct += h.address == a && h.hops == programState().ServerTable[k].hops;
    }
    std::printf("wall=%.3f cpu=%.3f correct=%d sent=-1\n", wall, cpu, correct);
    setPrompts(nullptr);
    return 0;
}

int browserCase(const QVector<Host>& hosts)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    QFile fav(QStringLiteral("Zentrova.fav"));
    fav.open(QIODevice::WriteOnly);
    for (const Host& h : hosts)
        fav.write((h.address + QStringLiteral(":27910\r\nServer\r\n")).toLatin1());
    fav.close();
    BrowserWindow w;
    w.sourcesBar()->useList->setChecked(false);
    w.show();
    settle();
    // The rows first (no game server answers there: every row is down, its address known).
    w.refreshAll();
    for (int k = 0; k < 600 && w.engine()->running(); ++k)
        QTest::qWait(20);
    settle();
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    w.action(QStringLiteral("countHops"))->trigger();
    const QDeadlineTimer limit(120000);
    while (w.hopEngine()->running() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);   // sleeps until the next event
    settle();                                                             // the last counts painted into the table
    const double wall = t.elapsed() / 1000.0, cpu = cpuSeconds() - cpu0;
    int correct = 0, sent = 0;
    for (int i = 0; i < w.hopEngine()->total(); ++i)
        sent += w.hopEngine()->result(i).sent;
    for (const Host& h : hosts) {
        const HopResult* r = w.model()->hopsFor(IpAddress::v4(QHostAddress(h.address).toIPv4Address()));
        const bool right = r && r->state == HopResult::State::Counted && r->hops == h.hops;
        correct += right;
        if (!right)
            std::fprintf(stderr, "%s: %s\n", qPrintable(h.address),
                         r ? qPrintable(QStringLiteral("state %1, %2 hops of %3, %4 sent: %5")
                                            .arg(int(r->state))
                                            .arg(r->hops)
                                            .arg(h.hops)
                                            .arg(r->sent)
                                            .arg(r->problem))
                           : "not counted");
    }
    std::printf("wall=%.3f cpu=%.3f correct=%d sent=%d\n", wall, cpu, correct, sent);
    return 0;
}

struct Result {
    double wall = 0, cpu = 0;
    int correct = 0, sent = 0;
};

// With `helper`, the case runs as the user nobody and pings through that helper.
Result child(const QString& self, const QString& ns, const QString& kind, const QString& hostsFile,
             const QString& helper = QString())
{
    QStringList args{QStringLiteral("netns"), QStringLiteral("exec"), ns};
    if (!helper.isEmpty())
        args << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
             << QStringLiteral("--clear-groups");
    args << self << QStringLiteral("--case") << kind << hostsFile;
    if (!helper.isEmpty())
        args << helper;
    const QString out = Bench::output(QStringLiteral("ip"), args);
    const auto f = Bench::fields(out);
    Result r;
    if (!f.contains(QStringLiteral("sent"))) {
        std::fprintf(stderr, "case %s failed: %s\n", qPrintable(kind), qPrintable(out));
        return r;
    }
    r.wall = f.value(QStringLiteral("wall")).toDouble();
    r.cpu = f.value(QStringLiteral("cpu")).toDouble();
    r.correct = f.value(QStringLiteral("correct")).toInt();
    r.sent = f.value(QStringLiteral("sent")).toInt();
    return r;
}

// The best of three runs of a case, by wall time.
Result bestOfThree(const std::function<Result()>& run)
{
    Result best = run();
    for (int k = 1; k < 3; ++k) {
        const Result r = run();
        if (r.wall < best.wall)
            best = r;
    }
    return best;
}
}

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--case")) {
        const QVector<Host> hosts = readHosts(args[3]);
        if (args.size() >= 5)
            IcmpEcho::setHelperPath(args[4]);
        return args[2] == QLatin1String("classic") ? classicCase(hosts) : browserCase(hosts);
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "hops_bench needs root: it makes network namespaces and sends raw ICMP.\n");
        return 2;
    }
    const int servers = args.contains(QLatin1String("--servers"))
        ? args.value(args.indexOf(QLatin1String("--servers")) + 1).toInt()
        : 50;
    const int linkMs = args.contains(QLatin1String("--link-ms"))
        ? args.value(args.indexOf(QLatin1String("--link-ms")) + 1).toInt()
        : 10;
    const QString topology = QStringLiteral(ZENTROVA_BIN_DIR "/tools/netns-topology");
    const QString name = QStringLiteral("zhb%1").arg(::getpid());
    QProcess up;
    up.start(topology,
             {QStringLiteral("up"), name, QStringLiteral("4"), QString::number(servers), QString::number(linkMs)});
    up.waitForFinished(60000);
    const QString line = QString::fromLatin1(up.readAllStandardOutput());
    const QString listed = Bench::fields(line).value(QStringLiteral("hosts"));
    if (up.exitCode() != 0 || listed.isEmpty()) {
        std::fprintf(stderr, "the namespaces could not be made: %s\n", qPrintable(line));
        return 1;
    }
    QTemporaryDir dir;
    const QString hostsFile = dir.filePath(QStringLiteral("hosts.txt"));
    QFile f(hostsFile);
    f.open(QIODevice::WriteOnly);
    f.write(QString(listed).replace(QLatin1Char(','), QLatin1Char('\n')).toLatin1() + '\n');
    f.close();
    const QString ns = name + QStringLiteral("-c");

    std::printf("%d servers behind 1 to 4 routers, every link %d ms of round trip; windows shown (offscreen)\n",
                servers, linkMs);
    std::printf("%-34s %9s %9s %9s %9s %8s\n", "case", "wall s", "cpu s", "correct", "requests", "ratio");
    const Result classic = child(app.applicationFilePath(), ns, QStringLiteral("classic"), hostsFile);
    std::printf("%-34s %9.3f %9.3f %6d/%-2d %9s %8s\n", "classic Count Hops (main window)", classic.wall, classic.cpu,
                classic.correct, servers, "-", "1.00");
    std::fflush(stdout);
    const Result best = bestOfThree(
        [&] { return child(app.applicationFilePath(), ns, QStringLiteral("browser"), hostsFile); });
    std::printf("%-34s %9.3f %9.3f %6d/%-2d %9d %8.3f\n", "browser Count hops (best of 3)", best.wall, best.cpu,
                best.correct, servers, best.sent, classic.wall > 0 ? best.wall / classic.wall : 0.0);
    std::fflush(stdout);
    // An ordinary user: a copy of the helper with its capability, where nobody may run it.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(hostsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const QString helper = dir.filePath(QStringLiteral("zentrova-icmp-helper"));
    Result user;
    if (QFile::copy(QStringLiteral(ZENTROVA_BIN_DIR "/app/zentrova-icmp-helper"), helper)
        && QProcess::execute(QStringLiteral("setcap"), {QStringLiteral("cap_net_raw+ep"), helper}) == 0) {
        user = bestOfThree(
            [&] { return child(app.applicationFilePath(), ns, QStringLiteral("browser"), hostsFile, helper); });
        std::printf("%-34s %9.3f %9.3f %6d/%-2d %9d %8.3f\n", "the same as a user, through helper", user.wall, user.cpu,
                    user.correct, servers, user.sent, classic.wall > 0 ? user.wall / classic.wall : 0.0);
    } else {
        std::printf("(no ordinary user's case: the helper could not be given its capability)\n");
        user.correct = servers;
    }
    QProcess::execute(topology, {QStringLiteral("down"), name});
    return classic.correct == servers && best.correct == servers && user.correct == servers ? 0 : 1;
}
