#pragma once
#include "state/ServerRecord.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Saved list files (.Qrx): header "Zentrova 1.0", list and server counts, then per list a
// 15-character player name and its 73-byte server records. Little-endian, packed.
struct ProgramState;

namespace ListFile {

inline const QByteArray Header("Zentrova 1.0");
constexpr int NameSize = 15;
constexpr int RecordSize = 73;
constexpr int HeaderSize = 20;
// Beyond these a file is taken as damaged before anything is allocated.
// What a real group can produce: a crafted header must not open a matcher of a million rows.
constexpr qint64 MaxLists = 64;
constexpr qint64 MaxServers = 10000;

struct Lists {
    qint32 playerCount = 0;
    qint32 serverCount = 0;
    std::vector<QString> names;                       // 0-based here
    std::vector<std::vector<ServerRecord>> records;   // [player][server], 0-based
};

QByteArray encodeRecord(const ServerRecord& r);
// Decodes the bytes there are; fields beyond them stay empty.
ServerRecord decodeRecord(const QByteArray& bytes);

QByteArray encode(const Lists& lists);

struct ReadResult {
    enum class Outcome { Loaded, IncorrectVersion, NotZentrova, Damaged };
    Outcome outcome = Outcome::Loaded;
    Lists lists;
    QList<int> endedAt;   // one "File ended at: " server number per list cut short
};
ReadResult decode(const QByteArray& bytes);

// The lists as the Ping Matcher holds them (players and records numbered from 1), and back.
void toMatcher(const Lists& lists, ProgramState& state);
Lists fromMatcher(const ProgramState& state);
}
