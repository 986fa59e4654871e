#pragma once
// For suites that fork a child to act as an ordinary user: a copy of the ping helper that user
// may run, and the child's report to its parent.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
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
