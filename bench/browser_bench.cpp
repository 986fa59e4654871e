// Benchmark of the server browser's refresh with its window shown (offscreen platform), side by
// side with quakestat on the same simulated servers in the same run. Each case runs in a child
// process in a network namespace of its own; needs root (namespaces, raw ICMP).
//
//   browser_bench                 all cases
//   browser_bench --case KIND N   one case: KIND is "wan" (50 ms round trips, every fifth server
//                                 silent) or "lan" (loopback as it is)
#include "browser/BrowserWindow.h"
#include "probe/ProbeEngine.h"
#include "BenchSupport.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
using namespace Bench;

int runCase(const QString& kind, int n)
{
    const Case place(n);
    if (!place.ok())
        return 2;
    const QString& qstatFile = place.qstat;

    QProcess sim;
    QStringList simArgs{QStringLiteral("--count"),    QString::number(n),    QStringLiteral("--first"), address(0),
                        QStringLiteral("--lifetime"), QStringLiteral("3600")};
    const bool wan = kind == QLatin1String("wan");
    if (wan)
        simArgs << QStringLiteral("--options") << QStringLiteral("delay=50") << QStringLiteral("--silent-every")
                << QStringLiteral("5");
    sim.start(QStringLiteral(ZENTROVA_BIN_DIR "/tools/q2sim"), simArgs);
    sim.waitForReadyRead(30000);

    // quakestat with its default settings, on the same servers.
    QElapsedTimer qt;
    qt.start();
    QProcess qs;
    qs.start(QStringLiteral("quakestat"),
             {QStringLiteral("-f"), qstatFile, QStringLiteral("-raw"), QStringLiteral(",")});
    qs.waitForFinished(600000);
    const double qstatSeconds = qt.elapsed() / 1000.0;
    const int qstatAnswered = static_cast<int>(QString::fromLatin1(qs.readAllStandardOutput())
                                                   .split(QLatin1Char('\n'))
                                                   .filter(QStringLiteral(",q2dm1,"))
                                                   .size());

    BrowserWindow w;
    w.listCheck()->setChecked(false);
    w.favoritesCheck()->setChecked(true);
    w.show();
    for (int k = 0; k < 50; ++k)
        QCoreApplication::processEvents();
    const long idleKb = rssKb();

    // The event loop's lateness: a 5 ms timer that notes how late each tick comes.
    QElapsedTimer since;
    qint64 worstLateMs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstLateMs = std::max(worstLateMs, since.elapsed() - 5);
        since.restart();
    });

    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    since.start();
    if (qEnvironmentVariableIsEmpty("BENCH_NO_TICK"))
        tick.start(5);
    w.action(QStringLiteral("refreshAll"))->trigger();
    while (w.engine()->running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    const double wall = t.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    std::printf("%s %d wall=%.3f cpu=%.3f above_idle_kb=%ld answered=%d qstat=%.3f qstat_answered=%d late_ms=%lld\n",
                qPrintable(kind), n, wall, cpu, peakKb() - idleKb, w.engine()->answeredCount(), qstatSeconds,
                qstatAnswered, static_cast<long long>(worstLateMs));
    sim.kill();
    sim.waitForFinished();
    return 0;
}

struct Result {
    double wall = 0, cpu = 0, qstat = 0;
    long aboveIdle = 0;
    int answered = 0, qstatAnswered = 0;
    long long lateMs = 0;
};

Result child(const QString& self, const QString& kind, int n)
{
    const QString out = Bench::childOutput(self, kind, n);
    const auto f = Bench::fields(out);
    Result r;
    if (!f.contains(QStringLiteral("late_ms"))) {
        std::fprintf(stderr, "case %s %d failed: %s\n", qPrintable(kind), n, qPrintable(out));
        return r;
    }
    r.wall = f.value(QStringLiteral("wall")).toDouble();
    r.cpu = f.value(QStringLiteral("cpu")).toDouble();
    r.aboveIdle = f.value(QStringLiteral("above_idle_kb")).toLong();
    r.answered = f.value(QStringLiteral("answered")).toInt();
    r.qstat = f.value(QStringLiteral("qstat")).toDouble();
    r.qstatAnswered = f.value(QStringLiteral("qstat_answered")).toInt();
    r.lateMs = f.value(QStringLiteral("late_ms")).toLongLong();
    return r;
}
}

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--case"))
        return runCase(args[2], args[3].toInt());
    if (geteuid() != 0) {
        std::fprintf(stderr, "browser_bench needs root: it makes network namespaces and sends raw ICMP.\n");
        return 2;
    }
    const QString self = app.applicationFilePath();
    std::printf("Browser refresh, window shown (offscreen), quakestat on the same servers; best of 3 by wall time\n");
    std::printf("%5s %6s %8s %8s %10s %12s %9s %8s %9s %8s %9s\n", "case", "N", "wall s", "cpu s", "cpu ms/srv",
                "MB over idle", "answered", "qstat s", "qstat ans", "ratio", "late ms");
    double perServer1000 = 0;
    for (const auto& [kind, n] : {std::pair{QStringLiteral("wan"), 200}, std::pair{QStringLiteral("lan"), 1000},
                                  std::pair{QStringLiteral("lan"), 5000}}) {
        Result best;
        for (int run = 0; run < 3; ++run) {
            const Result r = child(self, kind, n);
            if (run == 0 || r.wall < best.wall)
                best = r;
        }
        const double perServer = best.cpu * 1000 / n;
        if (n == 1000)
            perServer1000 = perServer;
        std::printf("%5s %6d %8.3f %8.3f %10.3f %12.1f %9d %8.3f %9d %8.2f %9lld", qPrintable(kind), n, best.wall,
                    best.cpu, perServer, best.aboveIdle / 1024.0, best.answered, best.qstat, best.qstatAnswered,
                    best.qstat > 0 ? best.wall / best.qstat : 0.0, best.lateMs);
        if (n == 5000 && perServer1000 > 0)
            std::printf("   (%.2fx the cost per server at 1000)", perServer / perServer1000);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
