/*
 * Runs the dialogs around saving and loading list files and reports failures to the user. Both
 * save paths get a name from chooseSaveFile() and end in writeOrTell(), which encodes the lists
 * and writes them. open() reads a file, turns the decoder's outcome into a message and returns the
 * lists only when they were loaded.
 */
#include "ListFileDialogs.h"
#include "net/ZentrovaMod.h"
#include "state/AppSettings.h"
#include "state/AtomicFile.h"
#include "widgets/Prompts.h"
#include <QFile>

namespace ListFileDialogs {

QString chooseSaveFile(QWidget* parent)
{
    QString path = prompts().saveFileName(parent, QString::fromLatin1(Filter));
    if (path.isEmpty())
        return QString();
    // Any answer but Yes gives an empty path, which callers treat the same as a cancelled dialog.
    if (ZentrovaMod::FileExists(path)
        && prompts().message(parent, QStringLiteral("File Exists, Replace?"), AppSettings::ProgramTitle,
                             Prompts::Buttons::YesNo, Prompts::Icon::None)
            != Prompts::Answer::Yes)
        return QString();
    return path;
}

void writeOrTell(QWidget* parent, const QString& path, const ListFile::Lists& lists)
{
    if (const WriteResult w = AtomicFile::write(path, ListFile::encode(lists)); !w.ok())
        prompts().ok(parent, QStringLiteral("Could not save the list to ") + path + QStringLiteral(": ") + w.reason(),
                     Prompts::Icon::Exclamation);
}

void saveLists(const ListFile::Lists& lists, QWidget* parent)
{
    if (const QString path = chooseSaveFile(parent); !path.isEmpty())
        writeOrTell(parent, path, lists);
}

void saveOneList(const std::vector<ServerRecord>& records, QWidget* parent)
{
    const QString path = chooseSaveFile(parent);
    if (path.isEmpty())
        return;
    const auto answer = prompts().input(parent, QStringLiteral("Your name:"), QStringLiteral("Unknown"), QString());
    // Cancelling the name question does not cancel the save: the list is written under "Unknown",
    // as it is for an empty name.
    const QString name = answer && !answer->isEmpty() ? *answer : QStringLiteral("Unknown");
    ListFile::Lists lists;
    lists.playerCount = 1;
    lists.serverCount = static_cast<qint32>(records.size());
    lists.names = {name};
    lists.records.push_back(records);
    writeOrTell(parent, path, lists);
}

std::optional<ListFile::Lists> open(QWidget* parent)
{
    const QString path = prompts().openFileName(parent, QString::fromLatin1(Filter));
    // A cancelled dialog and a file that failed to load both return nothing; the failures have
    // shown their message by then.
    if (path.isEmpty())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        prompts().ok(parent, QStringLiteral("Could not open ") + path + QStringLiteral(": ") + f.errorString(),
                     Prompts::Icon::Exclamation);
        return std::nullopt;
    }
    // Big enough for the largest file the reader accepts; a longer one is cut, which it reports.
    const qint64 limit = ListFile::HeaderSize + ListFile::MaxLists * ListFile::NameSize
        + ListFile::MaxLists * ListFile::MaxServers * ListFile::RecordSize;
    // The limit comes to 20 + 64 * 15 + 64 * 10000 * 73 = 46,720,980 bytes, which bounds the
    // memory used however long the chosen file is.
    ListFile::ReadResult r = ListFile::decode(f.read(limit));
    using Outcome = ListFile::ReadResult::Outcome;
    switch (r.outcome) {
    case Outcome::IncorrectVersion:
        prompts().ok(parent, QStringLiteral("Incorrect version"), Prompts::Icon::Exclamation);
        return std::nullopt;
    case Outcome::NotZentrova:
        prompts().ok(parent, QStringLiteral("Not a Zentrova file"), Prompts::Icon::Exclamation);
        return std::nullopt;
    case Outcome::Damaged:
        prompts().ok(parent, QStringLiteral("Invalid (Possibly Damaged) file"), Prompts::Icon::Exclamation);
        return std::nullopt;
    case Outcome::Loaded: break;
    }
    // A file that was cut short still loads. The user gets one message for each noted list, and
    // the records not reached stay blank.
    for (int s : r.endedAt)
        prompts().ok(parent, QStringLiteral("File ended at: ") + QString::number(s), QStringLiteral("Error "));
    // The move is spelled out because r.lists is a member, which a plain return would copy.
    return std::move(r.lists);
}
}
