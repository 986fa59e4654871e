#pragma once
#include <QString>
#include <QStringList>
#include <optional>

struct ProgramState;
struct ServerRecord;

// Starting a program without waiting for it; tests put a recorder in its place.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // False (with the reason) when the program could not be started.
    virtual bool start(const QString& program, const QStringList& arguments, const QString& workingFolder,
                       QString* error) = 0;
};
ProcessStarter& processStarter();
void setProcessStarter(ProcessStarter* starter);   // nullptr restores the real one

namespace GameLaunch {
// True for a path that names a Quake 2 executable: "QUAKE2.EXE" anywhere in it, or a file name
// containing "QUAKE2" or "Q2PRO" (quake2, yquake2, q2pro), ignoring case.
bool looksLikeQuake(const QString& path);
// The game folder: the path up to its last separator ("\" or "/") that is neither its first nor
// its last character; nothing when there is none.
std::optional<QString> gameFolder(const QString& gamePath);
// "a.b.c.d:port" of a server record.
QString target(const ServerRecord& record);
// The command line as text, for showing: path, " +set basedir ", folder, " +connect ", target.
QString commandLine(const QString& gamePath, const QString& folder, const QString& target);

// How to join: a server's password, and as a spectator (with the spectator password where the
// server asks for one).
struct Join {
    QString password;
    bool spectate = false;
    QString spectatorPassword;
};
// The game's arguments: "+set basedir F", "+exec" of the file that holds the passwords (never
// the passwords themselves), "+set spectator 1" to watch where no password is asked, then
// "+connect target" last, so the connection has them.
QStringList arguments(const QString& folder, const QString& target, const Join& join = {},
                      const QString& execName = QString());

// Starts the game at `gamePath` connected to `target`, in its folder, without a shell; false
// with the reason (in words) when it could not. A password never appears in the reason nor on
// the command line: it is handed over in files (JoinConfig), which *handed gets to remove once
// the game has read them.
bool start(const QString& gamePath, const QString& target, QString* error, const Join& join = {},
           QStringList* handed = nullptr);

// The first line of a settings file's bytes, without its line end.
QString firstLine(const QByteArray& bytes);
// The first line of the settings file, without its line end; nothing when there is no file.
std::optional<QString> settingsLine();
void LoadGamePath(ProgramState& state);
// The game the settings file names, when it is a Quake 2 that exists; empty otherwise.
QString savedGamePath();
}
