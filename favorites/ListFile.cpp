/*
 * Encodes and decodes the binary image of a saved list file, and moves its contents to and from
 * the matcher's state. encode() writes the header, the two counts, then each list's name and
 * records; decode() reads them back in that order through Reader, which tolerates a file that ends
 * early. Lists counts from 0 while the matcher counts from 1, so toMatcher() and fromMatcher()
 * shift the indexes.
 */
#include "ListFile.h"
#include "state/ProgramState.h"
#include <QtEndian>

namespace ListFile {

namespace {
void putInt32(QByteArray& out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

qint32 int32At(const QByteArray& b, int at)
{
    // Fewer than four bytes left reads as 0, which decode() then rejects when it is a count.
    if (at + 4 > b.size())
        return 0;
    return qFromLittleEndian<qint32>(b.constData() + at);
}

QString textAt(const QByteArray& b, int at, int size)
{
    if (at >= b.size())
        return QString();
    return QString::fromLatin1(b.mid(at, size));
}

// Reads from a file image as sequential reads do: a short read takes what is there and
// marks the end of the file.
struct Reader {
    const QByteArray& bytes;
    qint64 pos = 0;
    bool eof = false;
    QByteArray read(qint64 n)
    {
        const qint64 left = std::max<qint64>(0, bytes.size() - pos);
        const qint64 take = std::min(n, left);
        QByteArray out = bytes.mid(pos, take);
        pos += take;
        // Reading exactly up to the last byte does not set eof; only asking for more than is left
        // does. A complete file therefore ends without the mark.
        if (take < n)
            eof = true;
        return out;
    }
};
}

QByteArray encodeRecord(const ServerRecord& r)
{
    QByteArray out;
    out.reserve(RecordSize);
    putInt32(out, r.address);
    putInt32(out, r.port);
    putInt32(out, r.ping);
    putInt32(out, r.hops);
    // The fields have to add up to RecordSize: four numbers make 16 bytes, then 50 and 5 of text
    // and 2 for the favourite, 73 in all.
    out += ServerLine::fixed(r.name, 50).toLatin1();
    out += ServerLine::fixed(r.version, 5).toLatin1();
    char f[2];
    qToLittleEndian(r.favorite, f);
    out.append(f, 2);
    return out;
}

ServerRecord decodeRecord(const QByteArray& b)
{
    ServerRecord r;
    r.address = int32At(b, 0);
    r.port = int32At(b, 4);
    r.ping = int32At(b, 8);
    r.hops = int32At(b, 12);
    r.name = textAt(b, 16, 50);
    r.version = textAt(b, 66, 5);
    r.favorite = b.size() >= 73 ? qFromLittleEndian<qint16>(b.constData() + 71) : 0;
    return r;
}

// The counts decide the size, and names or records the lists lack are written as blanks. Two lists
// of three servers take 20 + 2 * (15 + 3 * 73) = 488 bytes.
QByteArray encode(const Lists& lists)
{
    QByteArray out = Header;
    putInt32(out, lists.playerCount);
    putInt32(out, lists.serverCount);
    for (int p = 0; p < lists.playerCount; ++p) {
        out += ServerLine::fixed(p < static_cast<int>(lists.names.size()) ? lists.names[p] : QString(), NameSize)
                   .toLatin1();
        for (int s = 0; s < lists.serverCount; ++s) {
            const bool have = p < static_cast<int>(lists.records.size())
                && s < static_cast<int>(lists.records[p].size());
            out += encodeRecord(have ? lists.records[p][s] : ServerRecord{});
        }
    }
    return out;
}

ReadResult decode(const QByteArray& bytes)
{
    ReadResult result;
    Reader in{bytes};
    const QByteArray head = in.read(12);
    if (head != Header) {
        // The first eight bytes are the program name; if they match, only the version part
        // differs.
        result.outcome = head.left(8) == Header.left(8) ? ReadResult::Outcome::IncorrectVersion
                                                        : ReadResult::Outcome::NotZentrova;
        return result;
    }
    const qint32 players = int32At(in.read(4), 0);
    // Checked before the vectors below are sized from these counts.
    if (players <= 0 || players > MaxLists) {
        result.outcome = ReadResult::Outcome::Damaged;
        return result;
    }
    const qint32 servers = int32At(in.read(4), 0);
    if (servers <= 0 || servers > MaxServers) {
        result.outcome = ReadResult::Outcome::Damaged;
        return result;
    }
    Lists& l = result.lists;
    l.playerCount = players;
    l.serverCount = servers;
    l.names.assign(static_cast<size_t>(players), QString());
    // Sized in full at once, so records a short file never reaches stay at their defaults.
    l.records.assign(static_cast<size_t>(players), std::vector<ServerRecord>(static_cast<size_t>(servers)));
    for (int p = 0; p < players; ++p) {
        l.names[p] = QString::fromLatin1(in.read(NameSize));
        for (int s = 1; s <= servers; ++s) {
            // Tested before each read, so the record that was cut is still decoded from the bytes
            // it has. A file ending inside record 3 of 5 notes 4 for that list, and the lists
            // after it note 1.
            if (in.eof) {
                result.endedAt << s;
                break;
            }
            l.records[p][s - 1] = decodeRecord(in.read(RecordSize));
        }
    }
    return result;
}

void toMatcher(const Lists& lists, ProgramState& state)
{
    state.PlayerCount = lists.playerCount;
    state.MatchServerCount = lists.serverCount;
    // Slot 0 is a filler, in the names, the lists and each row of records, so that numbering
    // starts at 1.
    state.PlayerNames.assign(1, QString());
    state.PlayerRecords.assign(1, {});
    for (int p = 0; p < lists.playerCount; ++p) {
        state.PlayerNames.push_back(lists.names[p]);
        std::vector<ServerRecord> row(1);
        row.insert(row.end(), lists.records[p].begin(), lists.records[p].end());
        state.PlayerRecords.push_back(std::move(row));
    }
}

Lists fromMatcher(const ProgramState& state)
{
    Lists lists;
    lists.playerCount = state.PlayerCount;
    lists.serverCount = state.MatchServerCount;
    for (int p = 1; p <= state.PlayerCount; ++p) {
        lists.names.push_back(state.PlayerNames[p]);
        // Skips the filler slot; each row must hold at least MatchServerCount records after it.
        lists.records.emplace_back(state.PlayerRecords[p].begin() + 1,
                                   state.PlayerRecords[p].begin() + 1 + state.MatchServerCount);
    }
    return lists;
}
}
