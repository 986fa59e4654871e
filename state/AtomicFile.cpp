#include "AtomicFile.h"
#include <QSaveFile>

namespace AtomicFile {

std::optional<QString> write(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    // Where the folder may not be written but the file may, write the file in place.
    f.setDirectWriteFallback(true);
    // Unbuffered: a full disk must fail the write itself; Qt can lose the error of a late flush.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return f.errorString();
    if (f.write(bytes) != bytes.size()) {
        const QString e = f.errorString();
        f.cancelWriting();
        return e;
    }
    if (!f.commit())
        return f.errorString();
    return std::nullopt;
}

}
