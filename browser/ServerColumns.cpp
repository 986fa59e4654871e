/*
 * Defines the columns of the server table as data: for each one its titles, width and alignment, a
 * function for the cell's text and at most one function for its sort key. The functions work from
 * a ServerCell alone and keep no state. ServerSortModel looks entries up by column number, so
 * their order has to match the column numbers of ServerTableModel. A text and its key are made
 * separately, so a change to what a cell shows does not change how it sorts.
 */
#include "ServerColumns.h"
#include "ServerTableModel.h"
#include "PingHistory.h"
#include <limits>

namespace {
const QString Dash = QStringLiteral("\u2013");
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;

// IPv4 before IPv6, each by its bytes, then the port.
QByteArray addressSortKey(const ProbeResult& r)
{
    // The first byte ranks the family, and 9 puts a row with neither kind of address after both.
    // The keys are compared byte by byte, so this byte decides before the address does.
    QByteArray key(1, char(r.ip.isV6() ? 6 : r.ip.isV4() ? 4 : 9));
    key += QByteArray(reinterpret_cast<const char*>(r.ip.bytes()), r.ip.isV6() ? 16 : 4);
    // High byte first, so that comparing bytes gives the order of the numbers: port 27015 becomes
    // 105, 135. Low byte first would put port 256 before port 1.
    key += char(r.port >> 8);
    key += char(r.port & 0xff);
    // Rows without an IP would have little to tell them apart, so the address as listed is added
    // to order them by its text.
    return r.ip.isNull() ? key + r.addressText.toUtf8() : key;
}

QString lockWord(int needPass)
{
    // needPass is a set of bits, so both passwords can be asked for at once; that case is tested
    // first below, or "locked" would hide it.
    const bool play = needPass & StatusReply::Summary::PlayPassword;
    const bool spectate = needPass & StatusReply::Summary::SpectatorPassword;
    return play && spectate ? QStringLiteral("locked, spectators too")
        : play              ? QStringLiteral("locked")
        : spectate          ? QStringLiteral("spectators locked")
                            : QString();
}

QString hopsText(const ServerCell& c)
{
    // No count for this address leaves the cell blank, while a count that ended in neither a
    // number nor a wait gives a dash.
    if (!c.hops)
        return QString();
    switch (c.hops->state) {
    case HopResult::State::Counted: return QString::number(c.hops->hops);
    case HopResult::State::Queued:
    case HopResult::State::Counting: return QStringLiteral("\u2026");
    default: return Dash;
    }
}
}

constexpr qint64 Unknown = std::numeric_limits<qint64>::max();   // sorts after every number

// Title, tip, width, alignment, the text a result gives, and how it sorts.
const std::array<ServerColumn, ServerTableModel::ColumnCount> ServerColumns = {{
    {"\u2605", "Favourite", "Favourite (\u2605), or joined lately (\u25f7)", 28, Qt::AlignCenter,
     [](const ServerCell& c) {
         // Favourite wins over joined lately when both hold, and the sort numbers below follow the
         // same order: 0, 1, then 2 for neither.
         return c.favorite ? QStringLiteral("\u2605") : c.recent ? QStringLiteral("\u25f7") : QString();
     },
     [](const ServerCell& c) { return qint64(c.favorite     ? 0
                                                 : c.recent ? 1
                                                            : 2); }, nullptr},
    {"Ping", "Ping", "Game ping: the round trip of the server's answer to a query, ms", 56, Right,
     [](const ServerCell& c) {
         if (!c.answered || c.r.gamePingMs < 0)
             return Dash;
         // The arrow follows the sign of the jump from the refresh before. It is part of the text
         // alone; the key below is the bare ping, so arrows do not disturb the sort.
         const int jump = PingHistory::jump(c.pingBefore, c.r.gamePingMs);
         const QString number = QString::number(c.r.gamePingMs);
         return jump > 0 ? number + QStringLiteral(" \u25b2") : jump < 0 ? number + QStringLiteral(" \u25bc") : number;
     },
     [](const ServerCell& c) { return c.answered && c.r.gamePingMs >= 0 ? qint64(c.r.gamePingMs) : Unknown; }, nullptr},
    {"ICMP", "ICMP", "ICMP echo round trip, ms (\u2013: no echo answered)", 56, Right,
     [](const ServerCell& c) { return c.r.icmpMs >= 0 ? QString::number(c.r.icmpMs) : Dash; },
     [](const ServerCell& c) { return c.r.icmpMs >= 0 ? qint64(c.r.icmpMs) : Unknown; }, nullptr},
    {"Loss", "Loss", "Share of queries and echoes that went unanswered", 56, Right,
     [](const ServerCell& c) {
         // A loss of 0.25 shows as "25 %" and sorts as 250000, fine enough to separate shares that
         // round to the same percentage. With nothing sent the key is 2000000, past the 1000000 of
         // a total loss.
         return c.r.sent > 0 && (c.answered || c.down) ? QStringLiteral("%1 %").arg(qRound(c.r.loss() * 100)) : Dash;
     },
     [](const ServerCell& c) { return c.r.sent > 0 ? qint64(c.r.loss() * 1e6) : qint64(2e6); }, nullptr},
    {"Hops", "Hops", "Routers on the way, and the server: Count hops", 48, Right, hopsText,
     [](const ServerCell& c) {
         // Counts that are waiting, running or failed share one key, so they stay together and the
         // sort model falls back to the rows' own order among them.
         return c.hops && c.hops->state == HopResult::State::Counted ? qint64(c.hops->hops) : Unknown;
     },
     nullptr},
    {"Players", "Players", "Players / most players", 70, Right,
     [](const ServerCell& c) {
         return c.answered || c.seen ? QStringLiteral("%1/%2").arg(c.r.summary().players).arg(c.r.summary().maxPlayers)
                                     : QString();
     },
     [](const ServerCell& c) {
         // Players decide first and the room on the server breaks ties: 12/16 gives 12016 and
         // 12/32 gives 12032. This holds while the most players stay below 1000. A server that did
         // not answer gets -1, below an empty one with 0 players.
         return c.answered ? qint64(c.r.summary().players) * 1000 + c.r.summary().maxPlayers : qint64(-1);
     },
     nullptr},
    {"Map", "Map", "Map", 90, Left,
     [](const ServerCell& c) { return c.answered || c.seen ? c.r.summary().map : QString(); }, nullptr, nullptr},
    {"Name", "Name", "Server name", 280, Left,
     [](const ServerCell& c) {
         // A server that stopped answering keeps the name it last gave, with when.
         return c.seen
             ? QStringLiteral("%1 (down, seen %2)").arg(c.r.summary().name, ServerTableModel::seenText(c.r.seenMs))
             : ServerTableModel::stateText(c.r);
     },
     nullptr, nullptr},
    {"Game", "Game", "Game folder", 70, Left,
     [](const ServerCell& c) { return c.answered || c.seen ? c.r.summary().game : QString(); }, nullptr, nullptr},
    {"Version", "Version", "The server's own version text", 160, Left,
     [](const ServerCell& c) { return c.answered || c.seen ? c.r.summary().version : QString(); }, nullptr, nullptr},
    {"Address", "Address", "Address and port", 150, Left, [](const ServerCell& c) { return c.r.address(); }, nullptr,
     [](const ServerCell& c) { return addressSortKey(c.r); }},
    // Drawn as a lock in the table; the words are for the command line's table.
    {"", "Lock", "Locked: the server asks for a password to join", 28, Qt::AlignCenter,
     [](const ServerCell& c) { return c.answered ? lockWord(c.r.summary().needPass) : QString(); },
     [](const ServerCell& c) { return qint64(c.answered ? -c.r.summary().needPass : 1); }, nullptr},
    // The flag where a flag set is installed, and the code.
    {"Country", "Country", "Country of the server's address, from the system's IP-to-country data", 66, Qt::AlignCenter,
     [](const ServerCell& c) {
         // A null country means there is no country data at all, which is shown as a dash; a
         // country with an empty code means the data has no entry for this address.
         if (!c.country)
             return Dash;
         // A private network's address is in no country: marked as the local network's.
         return !c.country->code.isEmpty() ? c.country->code
             : c.r.ip.isLocalNetwork()     ? QStringLiteral("LAN")
                                           : QString();
     },
     [](const ServerCell& c) {
         // The length is tested before the two letters are read. Local addresses and those without
         // a code end up here with the same key.
         if (!c.country || c.country->code.size() != 2)
             return Unknown;
         // Packs both letters into one number with the first on top, so numbers sort as the codes
         // do: DE is 68 * 65536 + 69 = 4456517, just below DK.
         return (qint64(c.country->code[0].unicode()) << 16) | c.country->code[1].unicode();
     },
     nullptr},
}};
