#include "AtomicFile.h"
#include <QFile>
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
    if (st.st_size > most) {
        ::close(fd);
        *reason = QStringLiteral("it is larger than any this program writes");
        return false;
    }
    bytes->resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + got, size_t(bytes->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;   // shorter than it said: what came is read
        got += n;
    }
    const int error = errno;
    ::close(fd);
    if (got < bytes->size() && got == 0 && bytes->size() > 0) {
        *reason = systemReason(error);
        return false;
    }
    bytes->resize(got);
    return true;
}

}
