#include "AtomicFile.h"
#include <QSaveFile>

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

}
