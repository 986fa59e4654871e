/*
 * Converts between the favourites file and a list of address and description pairs. read() goes
 * through parse(), while append() adds serialized bytes to the old contents and hands the whole to
 * write(). Text passes through Latin-1, so other characters do not survive a save.
 */
#include "FavoritesFile.h"
#include <QFile>
#include "state/AtomicFile.h"

namespace FavoritesFile {

std::vector<Favorite> parse(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // the line end of the last line, not a line of its own
    std::vector<Favorite> out;
    out.reserve(static_cast<size_t>(lines.size() / 2 + 1));
    // Lines pair up by position: "a", "b", "c" give (a, b) and (c, empty). A blank line counts as
    // a line too.
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        auto text = [&](qsizetype k) {
            QByteArray l = k < lines.size() ? lines[k] : QByteArray();
            if (l.endsWith('\r'))
                l.chop(1);
            return QString::fromLatin1(l);
        };
        // A last address line without its description still counts, with an empty one.
        out.push_back({text(i), text(i + 1)});
    }
    return out;
}

QByteArray serialize(const std::vector<Favorite>& favorites)
{
    QByteArray out;
    for (const Favorite& f : favorites) {
        out += f.address.toLatin1();
        out += "\r\n";
        out += f.description.toLatin1();
        out += "\r\n";
    }
    return out;
}

std::vector<Favorite> read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.readAll());
}

WriteResult write(const QString& path, const QByteArray& bytes) { return AtomicFile::write(path, bytes); }

WriteResult append(const QString& path, const Favorite& favorite)
{
    QByteArray bytes;
    QFile existing(path);
    if (existing.exists()) {
        // Going on without the old contents would replace the file with the new pair alone.
        if (!existing.open(QIODevice::ReadOnly))
            return WriteResult::failed(existing.errorString());
        bytes = existing.readAll();
        existing.close();
        // Closes an unfinished last line, or the new address would run on from it.
        if (!bytes.isEmpty() && !bytes.endsWith('\n'))
            bytes += "\r\n";
    }
    bytes += serialize({favorite});
    return write(path, bytes);
}

}
