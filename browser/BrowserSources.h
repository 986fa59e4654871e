#pragma once
#include <QString>
#include <QSettings>
#include <QStringList>

// Where a browser refresh finds its servers, as the user set it.
struct BrowserSources {
    bool useList = true;
    QString listUrl;
    bool useFavorites = true;
    bool useFile = false;
    QString filePath;
    bool useMasters = false;
    bool useLan = false;
    bool useRecent = false;
};

namespace BrowserSourceFiles {
// The favourites' address texts, in the file's order.
QStringList favorites(const QString& path);
// Every server of every list in a saved list file ("a.b.c.d:port"); empty with the reason when
// the file cannot be read as one.
QStringList listFile(const QString& path, QString* error);
QSettings settings();
// This program writes browser.ini of a few kilobytes; QSettings holds all of a file it reads.
constexpr qint64 MaxSettingsBytes = 1024 * 1024;
// A browser.ini larger than that is set aside whole (renamed, never deleted), so the settings
// start afresh; the sentence that says so, or nothing.
QString setAsideOversizedSettings();
// A list of texts read from the settings: at most `most` of them, each of at most `longest` characters.
QStringList boundedList(const QVariant& value, int most, int longest);
// One list of texts after another, each address once (compared as the list writes them, case aside).
QStringList merged(const QList<QStringList>& lists);
}
