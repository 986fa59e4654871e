#pragma once
// For suites that fork a child to act as an ordinary user: a copy of the ping helper that user
// may run, and the child's run and its report to its parent.
#include "Peers.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

// A copy of the helper that another user may run, in `dir`; empty when it could not be made.
inline QString helperCopy(const QTemporaryDir& dir)
{
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QString helper = dir.filePath(QStringLiteral("zentrova-icmp-helper"));
    if (!QFile::copy(QStringLiteral(ZENTROVA_BIN_DIR "/app/zentrova-icmp-helper"), helper))
        return QString();
    QFile::setPermissions(
        helper, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
    return helper;
}

// What a forked child reports to its parent, through a pipe.
struct ChildResult {
    ChildResult() { QVERIFY(::pipe(fds) == 0); }
    ~ChildResult() { ::close(fds[0]); }
    void write(const QByteArray& bytes)
    {
        ::close(fds[0]);
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fds[1], bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        ::close(fds[1]);
    }
    // After the child ended.
    QByteArray read()
    {
        ::close(fds[1]);
        QByteArray out;
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<int>(n));
        return out;
    }
    int fds[2] = {-1, -1};
};

// Runs `body` in a forked child as the user nobody, in the network namespace `ns` when one is
// named. The child ends with what `body` returns (0: all went as it should; 10: it could not
// become nobody there) and hands its parent what `body` put in its report.
struct NobodyRun {
    int exitCode = -1;   // -1: the child did not end by itself
    QByteArray report;
};
inline NobodyRun asNobody(const QString& ns, const std::function<int(QByteArray& report)>& body)
{
    ChildResult out;
    const pid_t child = ::fork();
    if (child == 0) {
        std::optional<Peers::InNamespace> in;
        if (!ns.isEmpty())
            in.emplace(ns);
        if ((in && !in->ok()) || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        QByteArray report;
        const int code = body(report);
        out.write(report);
        ::_exit(code);
    }
    NobodyRun run;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.report = out.read();
    return run;
}
