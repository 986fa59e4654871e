#pragma once
#include <QString>
#include <QStringList>

// A join's passwords, handed to the game in a file of the player's alone that the game runs with
// "+exec" before it connects, never on its command line, which every user of the machine can read.
// The file goes where the game's "exec" finds it: the baseq2 folder under the game's own folder,
// and the user folders engines keep their files in (Yamagi Quake II's ~/.yq2/baseq2, Q2PRO's
// ~/.q2pro/baseq2), those that are there. It is removed once the game has had time to read it.
namespace JoinConfig {

constexpr int KeepMs = 60000;   // the game reads it at its start; a slow start has a minute

// Where the game looks for the file, for a game in `gameFolder`, as the folders stand now.
QStringList folders(const QString& gameFolder);

struct Handed {
    QString execName;    // what "+exec" names
    QStringList files;   // the files written, to remove
    QString problem;     // why none could be written, in words
};
// Writes "set password …" and "set spectator …" (either may be empty, then left out).
Handed write(const QString& gameFolder, const QString& password, const QString& spectatorPassword);
// The file's text for those passwords.
QByteArray text(const QString& password, const QString& spectatorPassword);
void remove(const QStringList& files);
}
