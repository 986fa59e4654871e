/*
 * Carries out three commands that reach beyond the refresh itself: starting Quake 2 on an address,
 * saving answered servers as a list, and comparing a refresh with a group's saved lists. They
 * share no state of their own; what must outlast a call comes in as a parameter. Two of them
 * return words for the status line, where an empty string means there is nothing to say.
 */
#include "BrowserActions.h"
#include "browser/MatcherRecords.h"
#include "state/ProgramFiles.h"
#include "browser/RefreshSession.h"
#include "favorites/ListFileDialogs.h"
#include "launch/GameLaunch.h"
#include "matcher/frmMatch.h"
#include "net/ZentrovaMod.h"
#include "state/AppSettings.h"
#include "state/AtomicFile.h"
#include "state/ProgramState.h"
#include "state/ServerRecord.h"
#include "widgets/Prompts.h"

namespace BrowserActions {

// A saved path wins over game.chosen, and the file prompt opens only when both are empty.
// Cancelling it, a refused file and a failed start all return an empty string; the last two have
// by then told the player in a box.
QString connect(const QString& address, Game& game, QWidget* parent, const GameLaunch::Join& join, QStringList* handed)
{
    QString path = GameLaunch::savedGamePath();
    if (path.isEmpty())
        path = game.chosen;   // chosen earlier, and the settings file could not keep it
    if (path.isEmpty()) {
        // No game set yet: choose it once, kept as the main window's settings keep it.
        path = prompts().openFileName(parent, QStringLiteral("Quake 2 (quake2* q2pro* yquake2* *.exe);;All files (*)"),
                                      QStringLiteral("Choose the Quake 2 program"));
        if (path.isEmpty())
            return QString();
        if (!GameLaunch::looksLikeQuake(path) || !ZentrovaMod::FileExists(path)) {
            prompts().ok(parent, QStringLiteral("Didn't find QUAKE2.EXE"));
            return QString();
        }
        // A failed write is reported but does not stop the launch: game.chosen, set next, spares
        // the player the prompt for the rest of this run.
        if (const WriteResult w = AtomicFile::write(ProgramFiles::GamePath, path.toLocal8Bit() + "\r\n"); !w.ok())
            prompts().ok(parent,
                         QStringLiteral("The game path could not be kept in ") + ProgramFiles::GamePath
                             + QStringLiteral(": ") + w.reason(),
                         Prompts::Icon::Exclamation);
        game.chosen = path;
        if (game.told)
            game.told(path);
    }
    QString error;
    if (!GameLaunch::start(path, address, &error, join, handed)) {
        prompts().ok(parent, error, Prompts::Icon::Exclamation);
        return QString();
    }
    return QStringLiteral("Quake 2 started for %1.").arg(address);
}

QString saveForMatcher(const RefreshSession& session, const QList<int>& rows, QWidget* parent)
{
    // The answered servers, as one list of the saved list format (which holds IPv4 only).
    int ipv6 = 0;
    const std::vector<ServerRecord> records = MatcherRecords::of(*session.rows(), rows, &ipv6);
    QString skipped = ipv6 == 0 ? QString()
        : ipv6 == 1
        ? QStringLiteral("1 IPv6 server left out: the saved list format holds IPv4 addresses only.")
        : QStringLiteral("%1 IPv6 servers left out: the saved list format holds IPv4 addresses only.").arg(ipv6);
    // Nothing to save has two causes, told apart by the count: with ipv6 at 2 the line says that 2
    // were left out, with 0 it asks for a refresh.
    if (records.empty())
        return ipv6 ? skipped : QStringLiteral("No server has answered yet: refresh first.");
    ListFileDialogs::saveOneList(records, parent);
    return skipped;
}

void compareWithGroup(const RefreshSession& session, QWidget* parent, const std::function<void(frmMatch&)>& shown)
{
    // The Ping Matcher's own window, with this refresh as the last player: its data of its own,
    // not the main window's.
    const auto lists = ListFileDialogs::open(parent);
    if (!lists)
        return;
    ProgramState state;
    ListFile::toMatcher(*lists, state);
    // With two saved players PlayerCount becomes 3 and both vectors grow to 4 entries, so that
    // index 3 is this refresh. The resizes come before the reference to PlayerRecords[1] is taken,
    // as a later one could move the records away from under it.
    const int player = ++state.PlayerCount;
    state.PlayerNames.resize(static_cast<size_t>(player) + 1);
    state.PlayerRecords.resize(static_cast<size_t>(player) + 1);
    // Record 0 is unused, as the matcher's lists number their servers from 1.
    const std::vector<ServerRecord>& first = state.PlayerRecords[1];
    std::vector<ServerRecord> group(first.begin() + 1, first.begin() + 1 + state.MatchServerCount);
    std::vector<ServerRecord> records = MatcherRecords::asFoundHere(*session.rows(), group);
    records.insert(records.begin(), ServerRecord());
    state.PlayerRecords[static_cast<size_t>(player)] = records;
    const auto answer = prompts().input(parent, QStringLiteral("Give me your name:"), QStringLiteral("Name"),
                                        QString());
    const QString name = answer && !answer->isEmpty() ? *answer : QStringLiteral("Unknown");
    state.PlayerNames[static_cast<size_t>(player)] = ServerLine::fixed(name, 15);
    frmMatch matcher(state, parent);
    if (shown)
        QMetaObject::invokeMethod(
            &matcher, [&shown, &matcher] { shown(matcher); }, Qt::QueuedConnection);
    matcher.exec();
}
}
