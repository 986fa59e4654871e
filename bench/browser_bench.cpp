// Benchmark of the server browser's refresh with its window shown (offscreen platform), side by
// side with quakestat (default settings) on the same servers in the same run. Each case runs in
// a child process in a network namespace of its own, its servers behind links that delay every
// packet; needs root (namespaces, raw ICMP, TUN devices).
//
//   browser_bench                 every case, 3 runs each (min/median/max); the processor's count
//                                 from 3 more runs without the lateness timer, whose 200 wakes a
//                                 second cost their own; BENCH_CASES="a,h" for some
//   browser_bench --case KIND     one run of one case: a, a20, b, c, d1000, d5000, e, f (dead
//                                 servers behind hosts that say so), g (far servers), h (100,000
//                                 from masters; BENCH_QSTAT_CAP=1 runs quakestat too, about half
//                                 an hour at its default pace)
//
// For a closer look at one run: BENCH_PINGS=1 (each server's game and ICMP ping against the
// delay, the event loop's late ticks), BENCH_PROBE="sendRate=4000,echoRequests=0" (other probe
// settings), BENCH_NO_QSTAT=1 (the browser alone), BENCH_NO_TICK=1 (no lateness timer),
// BENCH_TRACE=MS (events that take MS or more), BENCH_EVENTS=1 (processor per kind of event and which
// widgets painted), BENCH_PERF_CTL=FIFO (perf
// record -D -1 --control fifo:FIFO sees the refreshes alone; BENCH_PERF_RUN=N the Nth of the case;
// BENCH_PERF_FROM/TO=ms a part of it).
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/SourcesBar.h"
#include "browser_ui/ServerTableView.h"
#include "browser/ServerTableModel.h"
#include "probe/ProbeEngine.h"
#include "BenchSupport.h"
#include "BenchWorld.h"
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPaintEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QProcess>
#include <QTableView>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
using namespace Bench;

bool g_counting = false;   // BENCH_EVENTS counts while a refresh runs
qint64 g_longestNs = 0;    // the longest event the window's thread handled while counting
void (*g_reportCost)() = nullptr;

constexpr int RetryBudgetMs = 3 * 500;   // the default attempts and spacing

// Receive-buffer drops of this namespace: UDP's counters and the raw (ICMP) sockets' own.
long receiveBufferErrors()
{
    long n = 0;
    auto field = [](const QString& file, const QByteArray& header, const QByteArray& name) -> long {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].startsWith(header) && lines[i + 1].startsWith(header)) {
                const QList<QByteArray> names = lines[i].simplified().split(' '),
                                        values = lines[i + 1].simplified().split(' ');
                const qsizetype at = names.indexOf(name);
                return at >= 0 && at < values.size() ? values[at].toLong() : 0;
            }
        return 0;
    };
    n += field(QStringLiteral("/proc/net/snmp"), "Udp:", "RcvbufErrors");
    QFile six(QStringLiteral("/proc/net/snmp6"));
    if (six.open(QIODevice::ReadOnly))
        for (const QByteArray& line : six.readAll().split('\n'))
            if (line.startsWith("Udp6RcvbufErrors"))
                n += line.simplified().split(' ').value(1).toLong();
    for (const char* raw : {"/proc/net/raw", "/proc/net/raw6", "/proc/net/icmp", "/proc/net/icmp6"}) {
        QFile f(QString::fromLatin1(raw));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty())
                n += lines[i].simplified().split(' ').last().toLong();   // "drops", the last column
    }
    return n;
}

qint64 monotonicMs()
{
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

struct BrowserRun {
    double wall = 0;    // F5 to every status result
    double probe = 0;   // from the first rows to every status result
    double pings = 0;   // F5 to the last echo
    double cpu = 0;
    int answered = 0;
    qint64 lateMs = 0;   // a 5 ms timer's worst lateness
    int pingOffMs = 0;   // the worst game ping against the delay the world set
    double sys = 0;      // of cpu, in the kernel (sends through the world's links count here)
    long bufferErrors = 0;
    int rate = 0;           // the engine's pace at the end
    int paints = 0;         // of the table
    int keptPaints = 0;     // frames that changed nothing in view, so kept the table's pixels
    int wakes = 0;          // of the event loop, after waiting
    double longestMs = 0;   // the longest single event of the window's thread, F5 to the end
    int icmpOffMs = 0;      // the worst ICMP time against the delay the world set
    int noIcmp = 0;         // answered servers without an ICMP time
    int lossy = 0;          // answered servers that show loss
    long memoryKb = 0;      // the peak resident memory above what it was before F5
    double sortMs = 0;      // sorting the table by ping and by name, after the refresh
    double scrollMs = 0;    // a page down at the table's middle, painted
    QSet<QString> answeredSet;
};

// A line of /proc/self/status, in kB.
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

// What a player does with a full table: sorts it by two columns and pages through it.
void timeTheView(BrowserWindow& w, BrowserRun& run)
{
    QTableView* table = w.table();
    QElapsedTimer took;
    for (const int column : {int(ServerTableModel::Name), int(ServerTableModel::Ping)}) {
        took.start();
        // As a click on the heading does (sortByColumn sorts twice in this Qt).
        table->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
        table->viewport()->repaint();
        run.sortMs = std::max(run.sortMs, took.nsecsElapsed() / 1e6);
    }
    QScrollBar* bar = table->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    took.start();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    table->viewport()->repaint();
    run.scrollMs = took.nsecsElapsed() / 1e6;
}

BrowserRun runBrowser(const std::function<void(BrowserWindow&)>& setUp, const World* world)
{
    BrowserRun run;
    if (qEnvironmentVariableIsSet("BENCH_PROBE")) {
        // Other probe settings for a look at what they change, e.g. BENCH_PROBE="echoRequests=0".
        QDir().mkpath(QStringLiteral("config/tarvenix"));
        QFile ini(QStringLiteral("config/tarvenix/browser.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[probe]\n" + qgetenv("BENCH_PROBE").replace(',', '\n') + "\n");
    }
    BrowserWindow w;
    w.sourcesBar()->useList->setChecked(false);
    w.sourcesBar()->useFavorites->setChecked(false);
    setUp(w);
    w.show();
    for (int k = 0; k < 50; ++k)
        QCoreApplication::processEvents();

    QElapsedTimer since;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer t;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 late = since.elapsed() - 5;
        if (late > 20 && qEnvironmentVariableIsSet("BENCH_PINGS"))
            std::fprintf(stderr, "late %lld ms at %lld ms (%lld)\n", static_cast<long long>(late),
                         static_cast<long long>(t.elapsed()), static_cast<long long>(monotonicMs()));
        run.lateMs = std::max(run.lateMs, late);
        since.restart();
    });
    qint64 firstRows = -1;
    QObject::connect(w.model(), &QAbstractItemModel::modelReset, [&] {
        if (firstRows < 0)
            firstRows = t.elapsed();
    });
    PaintCounter painted;
    const int kept0 = static_cast<ServerTableView*>(w.table())->skippedPaints();
    w.table()->viewport()->installEventFilter(&painted);
    const long errors0 = receiveBufferErrors();
    const double cpu0 = cpuSeconds();
    const double sys0 = systemSeconds();
    // The timer wakes the loop 200 times a second, at a cost of its own: a run for the processor's
    // count goes without it.
    const bool ticking = !qEnvironmentVariableIsSet("BENCH_NO_TICK");
    int wakes = 0;
    const auto counting = QObject::connect(QAbstractEventDispatcher::instance(),
                                           &QAbstractEventDispatcher::aboutToBlock, [&] { ++wakes; });
    const long rss0 = statusKb("VmRSS");
    if (QFile refs(QStringLiteral("/proc/self/clear_refs")); refs.open(QIODevice::WriteOnly))
        refs.write("5");   // the peak from now on
    g_longestNs = 0;
    t.start();
    since.start();
    g_counting = true;
    if (ticking)
        tick.start(5);
    QAction* refresh = w.action(QStringLiteral("refreshAll"));
    // A profiler that waits on a control fifo (perf record -D -1 --control fifo:PATH) sees the refresh alone;
    // BENCH_PERF_RUN=N, the Nth run of the case alone.
    static int runNumber = 0;
    ++runNumber;
    const int onlyRun = qEnvironmentVariableIntValue("BENCH_PERF_RUN");
    auto profiler = [onlyRun](const char* word) {
        if (onlyRun > 0 && onlyRun != runNumber)
            return;
        if (const QByteArray path = qgetenv("BENCH_PERF_CTL"); !path.isEmpty()) {
            QFile ctl(QString::fromLocal8Bit(path));
            if (ctl.open(QIODevice::WriteOnly))
                ctl.write(word);
        }
    };
    if (const int from = qEnvironmentVariableIntValue("BENCH_PERF_FROM"); from > 0) {
        QTimer::singleShot(from, [&] { profiler("enable\n"); });
        QTimer::singleShot(qEnvironmentVariableIntValue("BENCH_PERF_TO"), [&] { profiler("disable\n"); });
    } else {
        profiler("enable\n");
    }
    refresh->trigger();
    if (qEnvironmentVariableIsSet("BENCH_PERF_TRIGGER"))
        profiler("disable\n");
    if (qEnvironmentVariableIsSet("BENCH_PINGS"))
        std::fprintf(stderr, "trigger took %lld ms\n", static_cast<long long>(t.elapsed()));
    while (!refresh->isEnabled() && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    profiler("disable\n");
    run.wall = t.elapsed() / 1000.0;
    run.probe = firstRows < 0 ? run.wall : (t.elapsed() - firstRows) / 1000.0;
    run.cpu = cpuSeconds() - cpu0;
    run.sys = systemSeconds() - sys0;
    g_counting = false;
    run.longestMs = g_longestNs / 1e6;
    run.memoryKb = statusKb("VmHWM") - rss0;
    if (g_reportCost)
        g_reportCost();
    run.wakes = wakes;
    QObject::disconnect(counting);
    const int kept = static_cast<ServerTableView*>(w.table())->skippedPaints() - kept0;
    run.paints = painted.paints - kept;
    run.keptPaints = kept;
    profiler("disable\n");
    tick.stop();
    while (w.engine()->echoesPending() > 0 && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.pings = t.elapsed() / 1000.0;
    run.bufferErrors = receiveBufferErrors() - errors0;
    if (qEnvironmentVariableIsSet("BENCH_PINGS")) {
        QElapsedTimer p;
        p.start();
        for (int k = 0; k < 10; ++k)
            w.table()->viewport()->repaint();
        std::fprintf(stderr, "table paint %.1f ms, window %dx%d, viewport %dx%d\n", p.elapsed() / 10.0, w.width(),
                     w.height(), w.table()->viewport()->width(), w.table()->viewport()->height());
    }
    run.rate = w.engine()->currentRate();
    if (qEnvironmentVariableIsSet("BENCH_VIEW"))
        timeTheView(w, run);
    const ProbeEngine& e = *w.engine();
    for (int i = 0; i < e.total(); ++i) {
        const ProbeResult& r = e.result(i);
        if (r.state != ProbeResult::State::Answered)
            continue;
        ++run.answered;
        run.answeredSet.insert(r.address());
        run.noIcmp += r.icmpMs < 0;
        run.lossy += r.lost > 0;
        if (world && world->delayOf(r.address()) >= 0) {
            run.pingOffMs = std::max(run.pingOffMs, std::abs(r.gamePingMs - world->delayOf(r.address())));
            if (r.icmpMs >= 0)
                run.icmpOffMs = std::max(run.icmpOffMs, std::abs(r.icmpMs - world->delayOf(r.address())));
            if (qEnvironmentVariableIsSet("BENCH_PINGS"))
                std::fprintf(stderr, "ping %d %s %d %d\n", i, qPrintable(r.address()),
                             r.gamePingMs - world->delayOf(r.address()), r.icmpMs - world->delayOf(r.address()));
        }
    }
    return run;
}

struct QstatRun {
    double wall = 0;
    int answered = 0;
};

QstatRun runQstat(const QStringList& args)
{
    QstatRun q;
    if (qEnvironmentVariableIsSet("BENCH_NO_QSTAT"))
        return q;   // for a look at the browser alone
    QElapsedTimer t;
    t.start();
    QProcess qs;
    qs.start(QStringLiteral("quakestat"), args + QStringList{QStringLiteral("-raw"), QStringLiteral(",")});
    qs.waitForFinished(900000);
    q.wall = t.elapsed() / 1000.0;
    q.answered = static_cast<int>(QString::fromLatin1(qs.readAllStandardOutput())
                                      .split(QLatin1Char('\n'))
                                      .filter(QStringLiteral(",q2dm1,"))
                                      .size());
    return q;
}

bool writeFavorites(const QStringList& servers)
{
    QFile fav(QStringLiteral("Zentrova.fav"));
    if (!fav.open(QIODevice::WriteOnly))
        return false;
    for (const QString& a : servers)
        fav.write((a + QStringLiteral("\r\nServer\r\n")).toLatin1());
    return true;
}

void print(const char* kind, int n, const BrowserRun& b, const QstatRun& q, double floor)
{
    std::printf("%s %d wall=%.3f probe=%.3f pings=%.3f cpu=%.3f sys=%.3f answered=%d late_ms=%lld ping_off_ms=%d "
                "buffer_errors=%ld rate=%d paints=%d kept=%d wakes=%d qstat=%.3f qstat_answered=%d floor=%.3f "
                "longest_ms=%.1f icmp_off_ms=%d no_icmp=%d lossy=%d memory_mb=%.0f sort_ms=%.1f scroll_ms=%.1f\n",
                kind, n, b.wall, b.probe, b.pings, b.cpu, b.sys, b.answered, static_cast<long long>(b.lateMs),
                b.pingOffMs, b.bufferErrors, b.rate, b.paints, b.keptPaints, b.wakes, q.wall, q.answered, floor,
                b.longestMs, b.icmpOffMs, b.noIcmp, b.lossy, b.memoryKb / 1024.0, b.sortMs, b.scrollMs);
}

// The servers as favourites, probed from a list already at hand.
int worldCase(const char* kind, const QList<DelayClass>& classes, int silentEvery)
{
    const Case place(0);
    World world(classes, silentEvery);
    if (!place.ok() || !world.build() || !writeFavorites(world.servers()) || !world.writeQstatFile(place.qstat))
        return 2;
    const QstatRun q = runQstat({QStringLiteral("-f"), place.qstat});
    const BrowserRun b = runBrowser([](BrowserWindow& w) { w.sourcesBar()->useFavorites->setChecked(true); }, &world);
    print(kind, int(world.servers().size()), b, q, world.floorSeconds(RetryBudgetMs));
    return 0;
}

// Three masters 30, 80 and 150 ms away, each naming two thirds of the world's servers.
void addThreeMasters(World& world)
{
    world.addMasters({30, 80, 150}, [](int master, int server) { return server % 3 != (master + 2) % 3; });
}

QStringList qstatMasters(const World& world)
{
    QStringList args;
    for (const QString& m : world.masters())
        args << QStringLiteral("-q2m") << m;
    return args;
}

std::function<void(BrowserWindow&)> askMasters(const World& world)
{
    return [&world](BrowserWindow& w) {
        w.setMasters(world.masters());
        w.sourcesBar()->useMasters->setChecked(true);
    };
}

// Three masters that each name two thirds of 3,000 servers spread 20-300 ms away, and a few far ones.
int mastersCase()
{
    const Case place(0);
    World world({{20, 200},
                 {30, 200},
                 {40, 200},
                 {60, 500},
                 {90, 500},
                 {120, 500},
                 {150, 375},
                 {250, 375},
                 {300, 150},
                 {600, 10},
                 {1200, 10}},
                10);
    addThreeMasters(world);
    if (!place.ok() || !world.build())
        return 2;
    const QstatRun q = runQstat(qstatMasters(world));
    const BrowserRun b = runBrowser(askMasters(world), &world);
    print("c", int(world.servers().size()), b, q, world.floorSeconds(RetryBudgetMs));
    return 0;
}

// On loopback as it is, the list downloaded from a web server here.
int loopbackCase(const char* kind, int n)
{
    const Case place(n);
    if (!place.ok())
        return 2;
    QFile list(QStringLiteral("list.txt"));
    if (!list.open(QIODevice::WriteOnly))
        return 2;
    for (int k = 0; k < n; ++k)
        list.write((address(k) + QStringLiteral(":27910\n")).toLatin1());
    list.close();
    QProcess sim, web;
    sim.start(QStringLiteral(ZENTROVA_BIN_DIR "/tools/q2sim"),
              {QStringLiteral("--count"), QString::number(n), QStringLiteral("--first"), address(0),
               QStringLiteral("--lifetime"), QStringLiteral("3600")});
    sim.waitForReadyRead(30000);
    web.start(QStringLiteral("python3"),
              {QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("8080"), QStringLiteral("--bind"),
               QStringLiteral("127.0.0.1")});
    for (int k = 0; k < 100; ++k) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), 8080);
        if (probe.waitForConnected(100))
            break;
        QThread::msleep(50);
    }
    const QstatRun q = runQstat({QStringLiteral("-f"), place.qstat});
    const BrowserRun b = runBrowser(
        [](BrowserWindow& w) {
            w.sourcesBar()->useList->setChecked(true);
            w.sourcesBar()->listUrl->setText(QStringLiteral("http://127.0.0.1:8080/list.txt"));
        },
        nullptr);
    print(kind, n, b, q, 0);
    web.kill();
    sim.kill();
    web.waitForFinished();
    sim.waitForFinished();
    return 0;
}

// 1,000 servers 50 ms away at full speed, then behind a 2 Mbit/s token bucket.
int slowLinkCase()
{
    const Case place(0);
    World world({{50, 1000}}, 10);
    if (!place.ok() || !world.build() || !writeFavorites(world.servers()) || !world.writeQstatFile(place.qstat))
        return 2;
    auto favourites = [](BrowserWindow& w) { w.sourcesBar()->useFavorites->setChecked(true); };
    const BrowserRun full = runBrowser(favourites, &world);
    if (!world.slowDown(2000))
        return 2;
    const QstatRun q = runQstat({QStringLiteral("-f"), place.qstat});
    const BrowserRun slow = runBrowser(favourites, &world);
    print("e", 1000, slow, q, world.floorSeconds(RetryBudgetMs));
    std::printf("e-full 1000 wall=%.3f answered=%d same_answered=%d missing=%d\n", full.wall, full.answered,
                int(full.answeredSet == slow.answeredSet), int((full.answeredSet - slow.answeredSet).size()));
    return 0;
}

// Twelve servers 50 ms away and two gone, their hosts answering "port unreachable" (nothing
// listens on the port the list names), as most listed servers that are gone do.
int deadCase()
{
    const Case place(0);
    World world({{50, 12}}, 0);
    if (!place.ok() || !world.build())
        return 2;
    QStringList servers = world.servers();
    servers << QStringLiteral("10.11.0.20:27911") << QStringLiteral("10.11.0.21:27911");
    QFile qstatFile(place.qstat);
    if (!writeFavorites(servers) || !qstatFile.open(QIODevice::WriteOnly))
        return 2;
    for (const QString& a : servers)
        qstatFile.write("Q2S " + a.toLatin1() + '\n');
    qstatFile.close();
    const QstatRun q = runQstat({QStringLiteral("-f"), place.qstat});
    const BrowserRun b = runBrowser([](BrowserWindow& w) { w.sourcesBar()->useFavorites->setChecked(true); }, &world);
    print("f", int(servers.size()), b, q, world.floorSeconds(RetryBudgetMs));
    return 0;
}

// A hundred thousand servers (the cap) from three masters, 20-300 ms away, one in ten silent.
int capCase()
{
    const Case place(0);
    const QList<DelayClass> classes{{20, 15000},  {40, 15000},  {60, 15000},  {90, 15000},
                                    {120, 15000}, {150, 10000}, {250, 10000}, {300, 5000}};
    World world(classes, 10, 2500, true);
    addThreeMasters(world);
    if (!place.ok() || !world.build())
        return 2;
    const QstatRun q = qEnvironmentVariableIsSet("BENCH_QSTAT_CAP") ? runQstat(qstatMasters(world)) : QstatRun{};
    qputenv("BENCH_VIEW", "1");
    const BrowserRun b = runBrowser(askMasters(world), &world);
    // The floor here also has the sending: a hundred thousand first queries at the engine's pace.
    const double sending = double(world.servers().size()) / ProbeSettings().sendRate;
    print("h", int(world.servers().size()), b, q, world.floorSeconds(RetryBudgetMs) + sending);
    return 0;
}

int runCase(const QString& kind)
{
    if (kind == QLatin1String("a"))
        return worldCase("a", {{50, 200}}, 0);
    if (kind == QLatin1String("a20"))
        return worldCase("a20", {{50, 200}}, 5);
    if (kind == QLatin1String("b"))
        return worldCase("b", {{50, 5000}}, 10);
    if (kind == QLatin1String("c"))
        return mastersCase();
    if (kind == QLatin1String("d1000"))
        return loopbackCase("d1000", 1000);
    if (kind == QLatin1String("d5000"))
        return loopbackCase("d5000", 5000);
    if (kind == QLatin1String("e"))
        return slowLinkCase();
    if (kind == QLatin1String("f"))
        return deadCase();
    if (kind == QLatin1String("g"))
        return worldCase("g", {{600, 10}, {1200, 10}}, 0);
    if (kind == QLatin1String("h"))
        return capCase();
    std::fprintf(stderr, "no case %s\n", qPrintable(kind));
    return 2;
}

// With BENCH_TRACE=MS, every event the loop hands out that takes MS or longer, with what got it.
class TracingApplication : public QApplication {
public:
    TracingApplication(int& argc, char** argv)
        : QApplication(argc, argv)
    {
        g_reportCost = [] { static_cast<TracingApplication*>(QCoreApplication::instance())->reportCost(); };
    }
    // What the events of the refresh that just ended cost, and a clean count for the next.
    void reportCost()
    {
        if (!m_events)
            return;
        double sum = 0;
        for (const auto& c : std::as_const(m_cost))
            sum += c.first;
        std::fprintf(stderr, "cost %8.1f ms in events of the window's thread\n", sum);
        QList<std::pair<double, QString>> top;
        for (auto it = m_cost.cbegin(); it != m_cost.cend(); ++it)
            top.append({it.value().first, it.key()});
        std::sort(top.begin(), top.end(), std::greater<>());
        for (qsizetype k = 0; k < top.size(); ++k)
            std::fprintf(stderr, "cost %8.1f ms %6d events  %s\n", top[k].first, m_cost.value(top[k].second).second,
                         qPrintable(top[k].second));
        m_cost.clear();
    }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!g_counting || m_outer > 0)
            return traced(receiver, event);
        // Every event the loop hands out, timed whole: the longest is the longest the window's
        // thread was away from painting.
        ++m_outer;
        QElapsedTimer took;
        took.start();
        const bool done = traced(receiver, event);
        g_longestNs = std::max(g_longestNs, took.nsecsElapsed());
        --m_outer;
        return done;
    }
    bool traced(QObject* receiver, QEvent* event)
    {
        if (m_events && g_counting && m_depth == 0) {
            // The processor per kind of event and receiver, for where a refresh's time goes.
            // Named first: a deferred delete leaves no receiver to ask.
            const QString key = QStringLiteral("%1 %2 %3")
                                    .arg(int(event->type()))
                                    .arg(QLatin1String(receiver->metaObject()->className()), receiver->objectName());
            ++m_depth;
            const double cpu0 = threadCpuMs();
            const bool done = QApplication::notify(receiver, event);
            --m_depth;
            auto& c = m_cost[key];
            c.first += threadCpuMs() - cpu0;
            ++c.second;
            return done;
        }
        if (m_events && g_counting
            && (event->type() == QEvent::Resize || event->type() == QEvent::Move
                || event->type() == QEvent::LayoutRequest || event->type() == QEvent::UpdateLater)) {
            ++m_cost[QStringLiteral("event %1 to %2 %3")
                         .arg(int(event->type()))
                         .arg(QLatin1String(receiver->metaObject()->className()), receiver->objectName())]
                  .second;
        }
        if (m_events && g_counting && m_depth > 0 && event->type() == QEvent::Paint) {
            // Named by the widget and the nearest named one around it: which of the scroll bars.
            QString path = QStringLiteral("%1 %2").arg(QLatin1String(receiver->metaObject()->className()),
                                                       receiver->objectName());
            for (const QObject* up = receiver->parent(); up && receiver->objectName().isEmpty(); up = up->parent())
                if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_"))) {
                    path += QStringLiteral(" in ") + up->objectName();
                    break;
                }
            auto& c = m_cost[QStringLiteral("paint of ") + path];
            ++c.second;
            const double cpu0 = threadCpuMs();
            const bool done = QApplication::notify(receiver, event);
            c.first += threadCpuMs() - cpu0;
            return done;
        }
        if (m_traceMs <= 0 || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer took;
        took.start();
        const double cpu0 = threadCpuMs();
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        if (const qint64 ms = took.elapsed(); ms >= m_traceMs) {
            const double cpu = threadCpuMs() - cpu0;
            const QObject* parent = receiver->parent();
            std::fprintf(stderr, "event %d at %lld ms to %s \"%s\" (in %s) took %lld ms, %.1f ms on the processor\n",
                         int(event->type()), static_cast<long long>(monotonicMs() - ms),
                         receiver->metaObject()->className(), qPrintable(receiver->objectName()),
                         parent ? parent->metaObject()->className() : "-", static_cast<long long>(ms), cpu);
        }
        return done;
    }

private:
    int m_traceMs = qEnvironmentVariableIntValue("BENCH_TRACE");
    bool m_events = qEnvironmentVariableIsSet("BENCH_EVENTS");
    QHash<QString, std::pair<double, int>> m_cost;
    int m_depth = 0;
    int m_outer = 0;
};

}

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--case"))
        return runCase(args[2]);
    if (geteuid() != 0) {
        std::fprintf(stderr, "browser_bench needs root: it makes network namespaces and sends raw ICMP.\n");
        return 2;
    }
    const QString self = app.applicationFilePath();
    // BENCH_CASES="a,c" runs only those.
    QStringList kinds{QStringLiteral("a"),     QStringLiteral("a20"),   QStringLiteral("b"), QStringLiteral("c"),
                      QStringLiteral("d1000"), QStringLiteral("d5000"), QStringLiteral("e"), QStringLiteral("f"),
                      QStringLiteral("g"),     QStringLiteral("h")};
    if (const QByteArray only = qgetenv("BENCH_CASES"); !only.isEmpty())
        kinds = QString::fromLatin1(only).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto load = [] {
        QFile f(QStringLiteral("/proc/loadavg"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                           : QStringLiteral("?");
    };
    std::printf("Browser refresh, window shown (offscreen), quakestat (defaults) on the same servers in the same "
                "run; min/median/max of 3 runs; %d processors, load %s at the start\n",
                QThread::idealThreadCount(), qPrintable(load()));
    std::printf("%-6s %6s %-20s %6s %7s %-22s %7s %7s %6s %6s %6s %6s %6s %s\n", "case", "N", "wall s", "floor",
                "x floor", "qstat s", "x qstat", "cpu ms", "event", "ping±", "icmp±", "lossy", "buferr", "answered");
    const auto stats = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return std::array<double, 3>{v.value(0), v.value(v.size() / 2), v.value(v.size() - 1)};
    };
    for (const QString& kind : std::as_const(kinds)) {
        QList<QHash<QString, QString>> runs;
        QStringList extras;
        int n = 0;
        for (int run = 0; run < 3; ++run) {
            const QString out = output(self, {QStringLiteral("--case"), kind});
            const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (lines.isEmpty() || !fields(lines[0]).contains(QStringLiteral("floor"))) {
                std::fprintf(stderr, "case %s failed: %s\n", qPrintable(kind), qPrintable(out));
                continue;
            }
            n = lines[0].split(QLatin1Char(' ')).value(1).toInt();
            runs << fields(lines[0]);
            if (lines.size() > 1)
                extras << lines[1];
        }
        if (runs.isEmpty())
            continue;
        // The processor's count from runs of their own, without the lateness timer.
        QList<double> cpus;
        const QByteArray noQstat = qgetenv("BENCH_NO_QSTAT");
        qputenv("BENCH_NO_TICK", "1");
        qputenv("BENCH_NO_QSTAT", "1");
        for (int run = 0; run < 3; ++run) {
            const auto f = fields(output(self, {QStringLiteral("--case"), kind}).section(QLatin1Char('\n'), 0, 0));
            if (f.contains(QStringLiteral("cpu")))
                cpus << f.value(QStringLiteral("cpu")).toDouble() * 1000 / std::max(1, n);
        }
        qunsetenv("BENCH_NO_TICK");
        if (noQstat.isNull())
            qunsetenv("BENCH_NO_QSTAT");
        const auto all = [&](const char* key) {
            QList<double> v;
            for (const auto& r : std::as_const(runs))
                v << r.value(QLatin1String(key)).toDouble();
            return v;
        };
        const auto wall = stats(all("wall")), qstat = stats(all("qstat")), floor = stats(all("floor"));
        const auto cpu = stats(cpus), longest = stats(all("longest_ms")), answered = stats(all("answered"));
        const auto worst = [&](const char* key) { return stats(all(key))[2]; };
        const QString walls =
            QStringLiteral("%1/%2/%3").arg(wall[0], 0, 'f', 3).arg(wall[1], 0, 'f', 3).arg(wall[2], 0, 'f', 3);
        const QString qstats = qstat[2] > 0
            ? QStringLiteral("%1/%2/%3").arg(qstat[0], 0, 'f', 2).arg(qstat[1], 0, 'f', 2).arg(qstat[2], 0, 'f', 2)
            : QStringLiteral("-");
        std::printf("%-6s %6d %-20s %6.3f %7.2f %-22s %7.3f %7.3f %6.1f %6.0f %6.0f %6.0f %6.0f %.0f/%s\n",
                    qPrintable(kind), n, qPrintable(walls), floor[1], floor[1] > 0 ? wall[1] / floor[1] : 0.0,
                    qPrintable(qstats), qstat[1] > 0 ? wall[1] / qstat[1] : 0.0, cpu[1], longest[2],
                    worst("ping_off_ms"), worst("icmp_off_ms"), worst("lossy"), worst("buffer_errors"), answered[1],
                    qPrintable(runs[0].value(QStringLiteral("qstat_answered"))));
        if (kind == QLatin1String("h"))
            std::printf(
                "       memory above idle %.0f MB at most; sort %.1f ms, page down %.1f ms at most; pings in %.1f s\n",
                worst("memory_mb"), worst("sort_ms"), worst("scroll_ms"), stats(all("pings"))[1]);
        if (kind == QLatin1String("g"))
            std::printf("       servers without an ICMP time: %.0f at most\n", worst("no_icmp"));
        for (const QString& extra : std::as_const(extras)) {
            const auto e = fields(extra);
            std::printf("       full speed: %.3f s, %s answered, same servers: %s\n",
                        e.value(QStringLiteral("wall")).toDouble(), qPrintable(e.value(QStringLiteral("answered"))),
                        e.value(QStringLiteral("same_answered")) == QLatin1String("1") ? "yes" : "no");
        }
        std::fflush(stdout);
    }
    std::printf("load %s at the end\n", qPrintable(load()));
    return 0;
}
