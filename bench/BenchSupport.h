#pragma once
// What the benchmarks share: the process's own measures, the simulated servers' addresses, and
// running one case in a child process.
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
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
}
