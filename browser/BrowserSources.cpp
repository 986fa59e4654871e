/*
 * Turns the server sources kept on disk into plain lists of address texts, and keeps the settings
 * file within a size limit. Favourites and a saved list file each become a QStringList, and
 * merged() joins such lists without repeats. setAsideOversizedSettings() has to run before
 * settings() is used, since it is the step that moves an oversized file out of the way.
 */
#include "BrowserSources.h"
#include "state/ProgramFiles.h"
#include "favorites/FavoritesFile.h"
#include "favorites/ListFile.h"
#include "launch/GameLaunch.h"
#include "state/ServerRecord.h"
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace BrowserSourceFiles {

QSettings settings() { return QSettings(ProgramFiles::browserSettings(), QSettings::IniFormat); }

QString setAsideOversizedSettings()
{
    const QString file = ProgramFiles::browserSettings();   // a QSettings would read it all to begin with
    const QFileInfo info(file);
    if (!info.exists() || info.size() <= MaxSettingsBytes)
        return QString();
    const QString aside = file + QStringLiteral(".too-large");
    // QFile::rename() does not overwrite, so a file set aside earlier has to go first or the
    // rename fails.
    QFile::remove(aside);
    if (!QFile::rename(file, aside))
        return QStringLiteral("%1 is %2 MB, far larger than this program writes, and could not be set aside: the "
                              "settings are not kept this time.")
            .arg(file)
            .arg(info.size() >> 20);
    return QStringLiteral("%1 was %2 MB, far larger than this program writes: it is kept as %3, and the settings start "
                          "afresh.")
        .arg(file)
        .arg(info.size() >> 20)
        .arg(aside);
}

QStringList boundedList(const QVariant& value, int most, int longest)
{
    QStringList out;
    for (const QString& t : value.toStringList()) {
        if (out.size() >= most)
            break;
        // An overlong text is dropped, not cut, and does not count towards most: with most 2 and
        // longest 3, "abcd", "ab", "c" gives "ab", "c".
        if (t.size() <= longest)
            out << t;
    }
    return out;
}

QStringList favorites(const QString& path)
{
    QStringList out;
    for (const auto& f : FavoritesFile::read(path))
        out << f.address;
    return out;
}

QStringList listFile(const QString& path, QString* error)
{
    QFile f(path);
    // The caller has to pass a string for error: it is set on each failing path and left as it was
    // on success.
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Could not open the list file %1: %2").arg(path, f.errorString());
        return {};
    }
    // At most 64 MB is read, which bounds the memory used.
    const ListFile::ReadResult r = ListFile::decode(f.read(64 * 1024 * 1024));
    switch (r.outcome) {
    case ListFile::ReadResult::Outcome::IncorrectVersion:
    case ListFile::ReadResult::Outcome::NotZentrova:
        *error = QStringLiteral("%1 is not a saved list file.").arg(path);
        return {};
    case ListFile::ReadResult::Outcome::Damaged:
        *error = QStringLiteral("The list file %1 is damaged.").arg(path);
        return {};
    case ListFile::ReadResult::Outcome::Loaded: break;
    }
    QStringList out;
    for (const auto& list : r.lists.records)
        for (const ServerRecord& rec : list)
            if (rec.address != 0)
                out << GameLaunch::target(rec);
    return out;
}

QStringList merged(const QList<QStringList>& lists)
{
    QStringList out;
    QSet<QString> seen;
    for (const QStringList& list : lists)
        for (const QString& text : list) {
            // The key ignores case and outer blanks, while the output keeps the spelling met
            // first: " Host:27910" then "host:27910" gives "Host:27910".
            const QString key = text.trimmed().toLower();
            if (key.isEmpty() || seen.contains(key))
                continue;
            seen.insert(key);
            out << text.trimmed();
        }
    return out;
}
}
