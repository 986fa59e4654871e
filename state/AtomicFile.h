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
}
