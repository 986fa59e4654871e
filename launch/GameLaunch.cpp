/*
 * Finds the Quake 2 program named in the settings file and starts it connected to a server.
 * LoadGamePath puts a checked path into the program state. start() derives the game folder from
 * the path it is given, has JoinConfig write the passwords to files, builds the arguments and
 * hands them to the current ProcessStarter. The files must exist before the process starts, and
 * are removed at once if it does not. The current starter is global, so replacing it affects every
 * later start.
 */
#include "GameLaunch.h"
#include "state/ProgramFiles.h"
#include "JoinConfig.h"
#include "state/AppSettings.h"
#include "state/ProgramState.h"
#include "net/ZentrovaMod.h"
#include <QFile>
#include <QProcess>

namespace {
class DetachedStarter : public ProcessStarter {
public:
    bool start(const QString& program, const QStringList& arguments, const QString& workingFolder,
               QString* error) override
    {
        // startDetached lets the game outlive both this object and the program. On failure the
        // reason is written to *error, so callers pass a valid pointer.
        QProcess p;
        p.setProgram(program);
        p.setArguments(arguments);
        p.setWorkingDirectory(workingFolder);
        qint64 pid = 0;
        if (p.startDetached(&pid))
            return true;
        *error = p.errorString();
        return false;
    }
};
DetachedStarter g_real;
// Not owned: a starter set here must stay alive until it is replaced or reset with nullptr.
ProcessStarter* g_current = nullptr;
}

ProcessStarter& processStarter() { return g_current ? *g_current : g_real; }
void setProcessStarter(ProcessStarter* starter) { g_current = starter; }

namespace GameLaunch {

bool looksLikeQuake(const QString& path)
{
    const QString upper = path.toUpper();
    if (upper.contains(QLatin1String("QUAKE2.EXE")))
        return true;
    // Without a separator both searches give -1, so the file name below is the whole text.
    const int sep = std::max(upper.lastIndexOf(QLatin1Char('/')), upper.lastIndexOf(QLatin1Char('\\')));
    const QString file = upper.mid(sep + 1);
    // Folder names do not count here: "/opt/quake2/readme.txt" is refused, "/opt/games/q2pro" is
    // accepted.
    return file.contains(QLatin1String("QUAKE2")) || file.contains(QLatin1String("Q2PRO"));
}

std::optional<QString> gameFolder(const QString& gamePath)
{
    // 1-based positions n-1 down to 2: 0-based n-2 down to 1.
    for (int i = gamePath.size() - 2; i >= 1; --i) {
        // The separator stays in the result: "/opt/q2/quake2" gives "/opt/q2/". "/quake2" gives
        // nothing, as the loop ends before position 0, and a path of fewer than three characters
        // never enters it.
        if (gamePath[i] == QLatin1Char('\\') || gamePath[i] == QLatin1Char('/'))
            return gamePath.left(i + 1);
    }
    return std::nullopt;
}

QString target(const ServerRecord& record)
{
    return ZentrovaMod::LongToAddr(record.address) + QLatin1Char(':') + QString::number(record.port);
}

QString commandLine(const QString& gamePath, const QString& folder, const QString& target)
{
    // Nothing is quoted, and the password file and spectator setting are left out. start() puts
    // this in its error message but runs the list from arguments().
    return gamePath + QStringLiteral(" +set basedir ") + folder + QStringLiteral(" +connect ") + target;
}

QString firstLine(const QByteArray& bytes)
{
    qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        end = bytes.size();
    QByteArray first = bytes.left(end);
    // Removes all carriage returns at the end, so "abc\r\n" gives "abc"; empty input gives an
    // empty string.
    while (first.endsWith('\r'))
        first.chop(1);
    return QString::fromLatin1(first);
}

std::optional<QString> settingsLine()
{
    if (!ZentrovaMod::FileExists(ProgramFiles::GamePath))
        return std::nullopt;
    QFile f(ProgramFiles::GamePath);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A line longer than 64 KiB is cut there. An empty file gives an empty line, not nullopt.
    return firstLine(f.read(64 * 1024));   // only the first line counts
}

void LoadGamePath(ProgramState& state)
{
    // When nothing usable is saved, the path already in the state is kept.
    if (const QString path = savedGamePath(); !path.isEmpty())
        state.GamePath = path;
}

QString savedGamePath()
{
    const auto line = settingsLine();
    // The order matters: line is only read when there is one, and the file is only looked up when
    // its name fits.
    return line && looksLikeQuake(*line) && ZentrovaMod::FileExists(*line) ? ZentrovaMod::TrimSpaces(*line) : QString();
}

QStringList arguments(const QString& folder, const QString& target, const Join& join, const QString& execName)
{
    // Each word is an item of its own, so a folder with spaces needs no quotes.
    QStringList out{QStringLiteral("+set"), QStringLiteral("basedir"), folder};
    // The passwords are in the file it runs first (the game takes the spectator password in
    // "spectator" itself); 1 where no spectator password is asked.
    if (!execName.isEmpty())
        out << QStringLiteral("+exec") << execName;
    // With a spectator password the file run by "+exec" sets "spectator", and a 1 set here would
    // replace it.
    if (join.spectate && join.spectatorPassword.isEmpty())
        out << QStringLiteral("+set") << QStringLiteral("spectator") << QStringLiteral("1");
    out << QStringLiteral("+connect") << target;
    return out;
}

bool start(const QString& gamePath, const QString& target, QString* error, const Join& join, QStringList* handed)
{
    const auto folder = gameFolder(gamePath);
    if (!folder) {
        if (error)
            *error = QStringLiteral("Bad Path to Quake 2");
        return false;
    }
    // A spectator password counts only when spectating; otherwise it is not written to the file.
    const QString spectatorPassword = join.spectate ? join.spectatorPassword : QString();
    JoinConfig::Handed secret;
    // Without passwords no file is written, and the empty execName keeps "+exec" out of the
    // arguments.
    if (!join.password.isEmpty() || !spectatorPassword.isEmpty()) {
        secret = JoinConfig::write(*folder, join.password, spectatorPassword);
        // One written file is enough to go on; with none, the game is not started at all.
        if (secret.files.isEmpty()) {
            if (error)
                *error = secret.problem;
            return false;
        }
    }
    // Program and arguments apart, never through a shell: a path with spaces works as it is.
    QString why;
    // The starter gets the local why, since error may be null.
    if (!processStarter().start(gamePath, arguments(*folder, target, join, secret.execName), *folder, &why)) {
        JoinConfig::remove(secret.files);
        if (error)
            *error = QStringLiteral("Quake 2 could not be started: ") + why + QStringLiteral("\n")
                + commandLine(gamePath, *folder, target);
        return false;
    }
    // Filled only on success, with an empty list when the join had no passwords.
    if (handed)
        *handed = secret.files;   // else the next join's write removes them once they are old
    return true;
}

}
