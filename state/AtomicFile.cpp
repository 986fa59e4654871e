#include "AtomicFile.h"
#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

WriteResult write(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    // Where the folder may not be written but the file may, write the file in place.
    f.setDirectWriteFallback(true);
    // Unbuffered: a full disk must fail the write itself; Qt can lose the error of a late flush.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return WriteResult::failed(f.errorString());
    if (f.write(bytes) != bytes.size()) {
        const QString e = f.errorString();
        f.cancelWriting();
        return WriteResult::failed(e);
    }
    if (!f.commit())
        return WriteResult::failed(f.errorString());
    return WriteResult::done();
}

namespace {
QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
}

WriteResult replace(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // A name of our own beside it, made new (never an existing file or link), mode 0600.
    const QByteArray temporary = target + ".new-" + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return WriteResult::failed(systemReason(errno));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temporary.constData());
            return WriteResult::failed(systemReason(error));
        }
        written += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return WriteResult::failed(systemReason(error));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return WriteResult::failed(systemReason(error));
    }
    return WriteResult::done();
}

bool readOwn(const QString& path, qint64 most, QByteArray* bytes, QString* reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ELOOP ? QStringLiteral("it is a link, not a file of this program's") : systemReason(errno);
        return false;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *reason = QStringLiteral("it is not a plain file");
        return false;
    }
    // Read until its end, never past `most`: its size as the folder tells it may be out of date.
    bytes->clear();
    bytes->reserve(qsizetype(std::clamp<qint64>(st.st_size, 0, most + 1)));   // a hint only
    char chunk[64 * 1024];
    for (;;) {
        const qint64 room = most + 1 - bytes->size();
        const ssize_t n = ::read(fd, chunk, size_t(std::min<qint64>(qint64(sizeof chunk), room)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            *reason = systemReason(error);
            return false;
        }
        if (n == 0)
            break;
        bytes->append(chunk, n);
        if (bytes->size() > most) {
            ::close(fd);
            bytes->clear();
            *reason = QStringLiteral("it is larger than any this program writes");
            return false;
        }
    }
    ::close(fd);
    return true;
}

}
