#pragma once
// What the benchmarks share: the process's own measures, the simulated servers' addresses, and
// running one case in a child process.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>

namespace Bench {

// A "VmHWM:"-style field of /proc/self/status, in kB.
inline long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}
inline long peakKb() { return statusKb("VmHWM:"); }   // peak resident memory, as the kernel counts it
inline long rssKb() { return statusKb("VmRSS:"); }

inline double systemSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}
inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + systemSeconds();
}

inline int sh(const QString& command)
{
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command});
}

// 127.0.1.1, 127.0.1.2, ... as q2sim --count numbers them.
inline QString address(int k)
{
    const quint32 a = ((127u << 24) | (1u << 8) | 1u) + static_cast<quint32>(k);
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 255).arg((a >> 8) & 255).arg(a & 255);
}

// What a command printed on its standard output (its errors go to ours).
inline QString output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    p.waitForFinished(-1);
    return QString::fromLatin1(p.readAllStandardOutput());
}

// Runs "self --case KIND N" and gives what it printed.
inline QString childOutput(const QString& self, const QString& kind, int n)
{
    return output(self, {QStringLiteral("--case"), kind, QString::number(n)});
}

// The "key=value" words of a case's report line; empty when it printed none (the case failed).
inline QHash<QString, QString> fields(const QString& report)
{
    QHash<QString, QString> out;
    for (const QString& word : report.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        if (eq > 0)
            out.insert(word.left(eq), word.mid(eq + 1));
    }
    return out;
}

// This process in a network of its own with only loopback up (root): the cases' servers collide
// with nothing. False, said on standard error, when it cannot.
inline bool ownNetwork()
{
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare (run as root)");
        return false;
    }
    sh(QStringLiteral("ip link set lo up"));
    return true;
}

// The first n simulated servers as the browser's favourites (`favorites`) and as a quakestat
// server file (`qstat`).
inline bool writeServerFiles(int n, const QString& favorites, const QString& qstat)
{
    QFile fav(favorites), q(qstat);
    if (!fav.open(QIODevice::WriteOnly) || !q.open(QIODevice::WriteOnly))
        return false;
    for (int k = 0; k < n; ++k) {
        fav.write((address(k) + QStringLiteral(":27910\r\nServer\r\n")).toLatin1());
        q.write(("Q2S " + address(k) + ":27910\n").toLatin1());
    }
    return true;
}

// A case's folder, made current and the settings' home: the first n servers in its favourites
// file and in the quakestat file named in *qstat.
inline bool enterCaseFolder(const QString& path, int n, QString* qstat)
{
    QDir::setCurrent(path);
    qputenv("XDG_CONFIG_HOME", (path + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (path + QStringLiteral("/cache")).toLocal8Bit());
    *qstat = path + QStringLiteral("/qstat.txt");
    return writeServerFiles(n, path + QStringLiteral("/Zentrova.fav"), *qstat);
}

// One case's place: its own network, its own folder (current, and the settings' home) with the
// first n servers in the favourites and in the quakestat file. ok() is false when it cannot be.
struct Case {
    explicit Case(int n)
        : m_ok(ownNetwork() && enterCaseFolder(dir.path(), n, &qstat))
    {
    }
    bool ok() const { return m_ok; }
    QTemporaryDir dir;
    QString qstat;

private:
    bool m_ok;
};
}
