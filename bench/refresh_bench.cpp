// Benchmark of the real refresh: N simulated servers on 127.0.x.y, their list served over HTTP on
// loopback, the real main window without a screen, the real echo service. Each case runs in a
// child process in a network namespace of its own, so peak memory is per case and nothing
// outside is touched. Needs root (namespaces, raw ICMP).
//
//   refresh_bench            all cases
//   refresh_bench --case KIND N   one case (used by the driver): KIND is live, noecho or noquery
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "state/Wait.h"
#include "BenchSupport.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
using namespace Bench;

int runCase(const QString& caseName, int n)
{
    // "shown-KIND": the same case with the window on screen.
    const bool onScreen = caseName == QLatin1String("shown") || caseName.startsWith(QLatin1String("shown-"));
    const QString kind = caseName == QLatin1String("shown") ? QStringLiteral("live")
        : onScreen                                          ? caseName.mid(6)
                                                            : caseName;
    // A namespace of our own: loopback only, echo replies off for the "noecho" case.
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare");
        return 2;
    }
    sh(QStringLiteral("ip link set lo up"));
    if (kind == QLatin1String("noecho"))
        sh(QStringLiteral("sysctl -qw net.ipv4.icmp_echo_ignore_all=1"));
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QFile list(dir.filePath(QStringLiteral("list.txt")));
    list.open(QIODevice::WriteOnly);
    for (int k = 0; k < n; ++k)
        list.write((address(k) + QStringLiteral(":27910\n")).toLatin1());
    list.close();

    QProcess sim;
    QStringList simArgs{QStringLiteral("--count"),    QString::number(n),    QStringLiteral("--first"), address(0),
                        QStringLiteral("--lifetime"), QStringLiteral("3600")};
    if (kind == QLatin1String("noquery"))
        simArgs << QStringLiteral("--options") << QStringLiteral("silent");
    sim.start(QStringLiteral(ZENTROVA_BIN_DIR "/tools/q2sim"), simArgs);
    sim.waitForReadyRead(30000);
    QProcess http;
    http.start(QStringLiteral("python3"),
               {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), dir.path(), QStringLiteral("0")});
    http.waitForReadyRead(10000);
    const QString port =
        QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromLatin1(http.readAll())).captured(1);

    // quakestat as an outside reference, on the same servers.
    double qstatSeconds = -1;
    const bool shown = onScreen;
    if (kind == QLatin1String("live")) {
        QFile q(dir.filePath(QStringLiteral("qstat.txt")));
        q.open(QIODevice::WriteOnly);
        for (int k = 0; k < n; ++k)
            q.write(("Q2S " + address(k) + ":27910\n").toLatin1());
        q.close();
        QElapsedTimer t;
        t.start();
        QProcess qs;
        qs.start(QStringLiteral("quakestat"),
                 {QStringLiteral("-f"), q.fileName(), QStringLiteral("-raw"), QStringLiteral(",")});
        qs.waitForFinished(600000);
        qstatSeconds = t.elapsed() / 1000.0;
    }

    resetProgramState();
    frmZentrova w(programState());
    w.Form_Load();
    w.controls().Text1->setEditText(QStringLiteral("http://127.0.0.1:%1/list.txt").arg(port));
    if (shown) {
        // As a user sees it: the window on screen (offscreen platform), painted as the run goes.
        w.show();
        for (int k = 0; k < 20; ++k)
            QCoreApplication::processEvents();
    }
    const double cpu0 = cpuSeconds();
    const double sys0 = systemSeconds();
    QElapsedTimer t;
    t.start();
    w.Command2_Click();
    const double wall = t.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    const double sys = systemSeconds() - sys0;
    std::printf("%s %d wall=%.3f cpu=%.3f peak_kb=%ld listed=%d qstat=%.3f sys=%.3f\n", qPrintable(caseName), n, wall,
                cpu, peakKb(), programState().ServerCount, qstatSeconds, sys);
    sim.kill();
    http.kill();
    sim.waitForFinished();
    http.waitForFinished();
    return 0;
}

struct Result {
    double wall = 0, cpu = 0, qstat = 0;
    long peak = 0;
    int listed = 0;
};

Result child(const QString& self, const QString& kind, int n)
{
    const QString out = Bench::childOutput(self, kind, n);
    const auto f = Bench::fields(out);
    Result r;
    if (!f.contains(QStringLiteral("qstat"))) {
        std::fprintf(stderr, "case %s %d failed: %s\n", qPrintable(kind), n, qPrintable(out));
        return r;
    }
    r.wall = f.value(QStringLiteral("wall")).toDouble();
    r.cpu = f.value(QStringLiteral("cpu")).toDouble();
    r.peak = f.value(QStringLiteral("peak_kb")).toLong();
    r.listed = f.value(QStringLiteral("listed")).toInt();
    r.qstat = f.value(QStringLiteral("qstat")).toDouble();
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
        std::fprintf(stderr, "refresh_bench needs root: it makes a network namespace and sends raw ICMP.\n");
        return 2;
    }
    const QString self = app.applicationFilePath();
    std::printf("Responsive servers (protocol 34: four query exchanges each), quick ping\n");
    // Wall time per server holds the loopback round trips too: an upper bound on our own time per
    // server; processor time per server is what the program itself spends.
    std::printf("%6s %9s %9s %9s %11s %11s %10s %8s\n", "N", "wall s", "cpu s", "peak MB", "wall ms/srv", "cpu ms/srv",
                "qstat s", "ratio");
    const bool shownOnly = args.contains(QLatin1String("--shown-only"));
    for (int n : {10, 100, 1000}) {
        if (shownOnly)
            break;
        const Result r = child(self, QStringLiteral("live"), n);
        std::printf("%6d %9.3f %9.3f %9.1f %11.3f %11.3f %10.3f %8.2f   (%d listed)\n", n, r.wall, r.cpu,
                    r.peak / 1024.0, r.wall * 1000 / n, r.cpu * 1000 / n, r.qstat, r.qstat > 0 ? r.wall / r.qstat : 0.0,
                    r.listed);
        std::fflush(stdout);
    }
    std::printf("\nThe same with the window shown (offscreen platform), as a user sees it; best of 3 runs\n");
    std::printf("%6s %9s %9s %9s %11s %10s\n", "N", "wall s", "cpu s", "peak MB", "cpu ms/srv", "qstat s");
    double perServerAt250 = 0;
    for (int n : {250, 1000, 2000}) {
        Result best;
        for (int run = 0; run < 3; ++run) {
            const Result r = child(self, QStringLiteral("shown"), n);
            if (run == 0 || r.cpu < best.cpu)
                best = r;
        }
        const double perServer = best.cpu * 1000 / n;
        if (n == 250)
            perServerAt250 = perServer;
        std::printf("%6d %9.3f %9.3f %9.1f %11.3f %10.3f   (%d listed; %.2fx the cost per server at 250)\n", n,
                    best.wall, best.cpu, best.peak / 1024.0, perServer, best.qstat, best.listed,
                    perServerAt250 > 0 ? perServer / perServerAt250 : 0.0);
        std::fflush(stdout);
    }
    if (shownOnly)
        return 0;
    std::printf("\nSilent servers: the waits are the time-outs (200 ms echo; 2 s query)\n");
    std::printf("%14s %6s %9s %9s %10s\n", "kind", "N", "wall s", "cpu s", "cpu/wall");
    for (const auto& [kind, n] :
         {std::pair{QStringLiteral("noecho"), 10}, std::pair{QStringLiteral("noecho"), 100},
          std::pair{QStringLiteral("noquery"), 5}, std::pair{QStringLiteral("shown-noquery"), 5}}) {
        const Result r = child(self, kind, n);
        std::printf("%14s %6d %9.3f %9.3f %9.2f%%\n", qPrintable(kind), n, r.wall, r.cpu,
                    r.wall > 0 ? 100 * r.cpu / r.wall : 0);
        std::fflush(stdout);
    }
    return 0;
}
