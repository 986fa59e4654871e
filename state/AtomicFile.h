#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace AtomicFile {
// Replaces the file as a whole through a temporary file: the old content stays until the new
// one is complete. The system's reason on failure.
std::optional<QString> write(const QString& path, const QByteArray& bytes);
}
