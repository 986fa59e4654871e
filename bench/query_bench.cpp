// "zentrova --query --format json" side by side with "quakestat -json" on the same simulated
// servers: wall and processor time of each program, medians of a few runs, answers counted from
// their output. In a network namespace of its own; needs root (the namespace, raw ICMP).
//
//   query_bench [N [RUNS]]    N servers (1000), RUNS runs of each (3); every tenth server silent,
//                             every answer 50 ms late
#include "BenchSupport.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
using namespace Bench;

// Sums user and system seconds over the children that have ended and been waited for. A child
// still running, such as the simulator, adds nothing, so the difference between two calls belongs
// to the program reaped in between.
double childrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

struct Timed {
    double wall = 0, cpu = 0;
    QByteArray out;
};

// Runs one program to its end, for at most ten minutes. The wall time includes starting the
// process.
Timed timed(const QString& program, const QStringList& args)
{
    const double cpu0 = childrenCpu();
    QElapsedTimer t;
    t.start();
    QProcess p;
    // Keeps error output out of the bytes that are later parsed as JSON.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    p.waitForFinished(600000);
    Timed r;
    r.wall = t.elapsed() / 1000.0;
    r.cpu = childrenCpu() - cpu0;   // counted once the child is reaped
    r.out = p.readAllStandardOutput();
    return r;
}

// Counts the array's objects whose key holds exactly this string. Output that doesn't parse gives
// an empty array and so 0.
int answeredIn(const QByteArray& json, const char* key, const char* value)
{
    int n = 0;
    for (const QJsonValue v : QJsonDocument::fromJson(json).array())
        n += v.toObject().value(QLatin1String(key)).toString() == QLatin1String(value);
    return n;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count yields the upper middle
// value: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
}

int main(int argc, char* argv[])
{
    // Text that isn't a number reads as 0 and is raised to 1, as for the runs below.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const Case place(n);
    if (!place.ok())
        return 2;
    const QString& qstatFile = place.qstat;
    QProcess sim;
    sim.start(QStringLiteral(ZENTROVA_BIN_DIR "/tools/q2sim"),
              {QStringLiteral("--count"), QString::number(n), QStringLiteral("--first"), address(0),
               QStringLiteral("--options"), QStringLiteral("delay=50"), QStringLiteral("--silent-every"),
               QStringLiteral("10"), QStringLiteral("--lifetime"), QStringLiteral("3600")});
    // The simulator's first output is the sign to go on; nothing is timed before it.
    if (!sim.waitForReadyRead(30000))
        return 2;

    std::vector<double> zWall, zCpu, qWall, qCpu;
    int zAnswered = 0, qAnswered = 0;
    // The two programs take turns within each run, so a slow spell of the machine is less likely
    // to hit only one.
    for (int run = 0; run < runs; ++run) {
        const Timed z = timed(QStringLiteral(ZENTROVA_BIN_DIR "/app/zentrova"),
                              {QStringLiteral("--query"), QStringLiteral("--favorites"), QStringLiteral("--format"),
                               QStringLiteral("json")});
        zWall.push_back(z.wall);
        zCpu.push_back(z.cpu);
        // Overwritten in each run: the printed counts come from the last run, while the times are
        // medians.
        zAnswered = answeredIn(z.out, "state", "answered");
        const Timed s = timed(QStringLiteral("quakestat"), {QStringLiteral("-f"), qstatFile, QStringLiteral("-json")});
        qWall.push_back(s.wall);
        qCpu.push_back(s.cpu);
        int up = 0;
        for (const QJsonValue v : QJsonDocument::fromJson(s.out).array())
            up += v.toObject().value(QStringLiteral("status")).toString() == QLatin1String("online");
        qAnswered = up;
    }
    std::printf("%d servers (every tenth silent, answers 50 ms late), median of %d runs\n", n, runs);
    std::printf("zentrova --query --format json: wall %.3f s, processor %.3f s, %d answered\n", median(zWall),
                median(zCpu), zAnswered);
    std::printf("quakestat -json:                wall %.3f s, processor %.3f s, %d answered\n", median(qWall),
                median(qCpu), qAnswered);
    // The simulator serves all runs and is ended and reaped only here, after the last processor
    // time was read.
    sim.kill();
    sim.waitForFinished();
    return 0;
}
