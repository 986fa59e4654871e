#include "JoinConfig.h"
#include "state/ProgramFiles.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace JoinConfig {
namespace {
constexpr char Prefix[] = "zentrova-join-";

bool writable(const QString& folder) { return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0; }

// Files of earlier joins that were never removed (the program ended first): gone now.
void removeStale(const QString& folder)
{
    const QDateTime old = QDateTime::currentDateTime().addMSecs(-KeepMs);
    for (const QFileInfo& f : QDir(folder).entryInfoList({QLatin1String(Prefix) + QLatin1Char('*')}, QDir::Files))
        if (f.lastModified() < old)
            QFile::remove(f.filePath());
}

bool writeOwn(const QString& path, const QByteArray& bytes, QString* problem)
{
    // Made new, for the player alone, never through a link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (!ok)
        *problem = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    if (!ok)
        ::unlink(QFile::encodeName(path).constData());
    return ok;
}
}

QStringList folders(const QString& gameFolder)
{
    QStringList out;
    const QString own = QDir(gameFolder).filePath(QStringLiteral("baseq2"));
    if (QFileInfo(own).isDir() && writable(own))
        out << own;
    const QString home = QDir::homePath();
    for (const QString& user : ProgramFiles::gameHomeFolders())
        if (QFileInfo(user).isDir() && writable(user))
            out << user + QStringLiteral("/baseq2");
    if (out.isEmpty())
        // No folder of the game's yet: its own where it may be written, else the one Yamagi
        // Quake II makes in the player's home.
        out << (writable(gameFolder) ? own : home + QStringLiteral("/.yq2/baseq2"));
    return out;
}

QByteArray text(const QString& password, const QString& spectatorPassword)
{
    // Quoted: spaces and ";" are part of it. The game takes no '"' or '\' in a password at all.
    QByteArray t = "// Written by Tarvenix for one join; removed once the game has read it.\n";
    if (!password.isEmpty())
        t += "set password \"" + password.toLatin1() + "\"\n";
    if (!spectatorPassword.isEmpty())
        t += "set spectator \"" + spectatorPassword.toLatin1() + "\"\n";
    return t;
}

Handed write(const QString& gameFolder, const QString& password, const QString& spectatorPassword)
{
    Handed h;
    h.execName = QLatin1String(Prefix) + QString::number(QRandomGenerator::system()->generate64(), 16)
        + QStringLiteral(".cfg");
    const QByteArray bytes = text(password, spectatorPassword);
    QString problem;
    for (const QString& folder : folders(gameFolder)) {
        if (!QDir().mkpath(folder)) {
            problem = QStringLiteral("the folder %1 cannot be made").arg(folder);
            continue;
        }
        removeStale(folder);
        const QString file = QDir(folder).filePath(h.execName);
        if (writeOwn(file, bytes, &problem))
            h.files << file;
    }
    if (h.files.isEmpty())
        h.problem = QStringLiteral("The password could not be handed to the game: %1.").arg(problem);
    return h;
}

void remove(const QStringList& files)
{
    for (const QString& f : files)
        QFile::remove(f);
}
}
