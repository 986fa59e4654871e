#pragma once
#include <QByteArray>
#include <QString>

// What became of a write that can fail: done, or failed with the system's reason.
class WriteResult {
public:
    static WriteResult done() { return WriteResult(); }
    static WriteResult failed(const QString& reason)
    {
        WriteResult r;
        r.m_failed = true;
        r.m_reason = reason;
        return r;
    }
    bool ok() const { return !m_failed; }
    const QString& reason() const { return m_reason; }

private:
    bool m_failed = false;
    QString m_reason;
};

namespace AtomicFile {
// Replaces the file as a whole through a temporary file: the old content stays until the new
// one is complete (where the folder cannot be written, the file is written in place).
WriteResult write(const QString& path, const QByteArray& bytes);
// The program's own file, which nobody keeps as a link on purpose: a new file renamed over the
// name, so a link there is replaced itself and what it pointed to is never written.
WriteResult replace(const QString& path, const QByteArray& bytes);
// At most `most` bytes of a regular file, never through a link (nor from a device or a pipe,
// which could hand out bytes without end or none at all). False, with the reason, otherwise.
bool readOwn(const QString& path, qint64 most, QByteArray* bytes, QString* reason);
}
