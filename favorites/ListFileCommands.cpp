#include "ListFileCommands.h"
#include "ListFile.h"
#include "state/AppSettings.h"
#include "state/AtomicFile.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "net/ZentrovaMod.h"
#include <QFile>

namespace ListFileCommands {

namespace {
// The save dialog and the replace question; the chosen path, or empty to stop.
QString chooseSaveFile(QWidget* parent)
{
    QString path = prompts().saveFileName(parent, QString::fromLatin1(Filter));
    if (path.isEmpty())
        return QString();
    if (ZentrovaMod::FileExists(path)
        && prompts().message(parent, QStringLiteral("File Exists, Replace?"), AppSettings::ProgramTitle,
                             Prompts::Buttons::YesNo, Prompts::Icon::None)
            != Prompts::Answer::Yes)
        return QString();
    return path;
}

void writeOrTell(QWidget* parent, const QString& path, const QByteArray& bytes)
{
    if (const WriteResult w = AtomicFile::write(path, bytes); !w.ok())
        prompts().ok(parent, QStringLiteral("Could not save the list to ") + path + QStringLiteral(": ") + w.reason(),
                     Prompts::Icon::Exclamation);
}
}

void saveOneList(const std::vector<ServerRecord>& records, QWidget* parent)
{
    const QString path = chooseSaveFile(parent);
    if (path.isEmpty())
        return;
    const auto answer = prompts().input(parent, QStringLiteral("Your name:"), QStringLiteral("Unknown"), QString());
    const QString name = answer && !answer->isEmpty() ? *answer : QStringLiteral("Unknown");
    ListFile::Lists lists;
    lists.playerCount = 1;
    lists.serverCount = static_cast<qint32>(records.size());
    lists.names = {name};
    lists.records.push_back(records);
    writeOrTell(parent, path, ListFile::encode(lists));
}

void saveMainList(ProgramState& state, QWidget* parent)
{
    saveOneList({state.ServerTable.begin() + 1, state.ServerTable.begin() + 1 + state.ServerCount}, parent);
}

void saveMatcherLists(ProgramState& state, QWidget* parent)
{
    const QString path = chooseSaveFile(parent);
    if (path.isEmpty())
        return;
    ListFile::Lists lists;
    lists.playerCount = state.PlayerCount;
    lists.serverCount = state.MatchServerCount;
    for (int p = 1; p <= state.PlayerCount; ++p) {
        lists.names.push_back(state.PlayerNames[p]);
        lists.records.emplace_back(state.PlayerRecords[p].begin() + 1,
                                   state.PlayerRecords[p].begin() + 1 + state.MatchServerCount);
    }
    writeOrTell(parent, path, ListFile::encode(lists));
}

bool load(ProgramState& state, QWidget* parent)
{
    const QString path = prompts().openFileName(parent, QString::fromLatin1(Filter));
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        prompts().ok(parent, QStringLiteral("Could not open ") + path + QStringLiteral(": ") + f.errorString(),
                     Prompts::Icon::Exclamation);
        return false;
    }
    // Big enough for the largest file the reader accepts; a longer one is cut, which it reports.
    const qint64 limit = ListFile::HeaderSize + ListFile::MaxLists * ListFile::NameSize
        + ListFile::MaxLists * ListFile::MaxServers * ListFile::RecordSize;
    const ListFile::ReadResult r = ListFile::decode(f.read(limit));
    using Outcome = ListFile::ReadResult::Outcome;
    switch (r.outcome) {
    case Outcome::IncorrectVersion:
        prompts().ok(parent, QStringLiteral("Incorrect version"), Prompts::Icon::Exclamation);
        return false;
    case Outcome::NotZentrova:
        prompts().ok(parent, QStringLiteral("Not a Zentrova file"), Prompts::Icon::Exclamation);
        return false;
    case Outcome::Damaged:
        prompts().ok(parent, QStringLiteral("Invalid (Possibly Damaged) file"), Prompts::Icon::Exclamation);
        return false;
    case Outcome::Loaded: break;
    }
    state.PlayerCount = r.lists.playerCount;
    state.MatchServerCount = r.lists.serverCount;
    state.PlayerNames.assign(1, QString());
    state.PlayerRecords.assign(1, {});
    for (int p = 0; p < r.lists.playerCount; ++p) {
        state.PlayerNames.push_back(r.lists.names[p]);
        std::vector<ServerRecord> row(1);
        row.insert(row.end(), r.lists.records[p].begin(), r.lists.records[p].end());
        state.PlayerRecords.push_back(std::move(row));
    }
    for (int s : r.endedAt)
        prompts().ok(parent, QStringLiteral("File ended at: ") + QString::number(s), QStringLiteral("Error "));
    return true;
}

}
