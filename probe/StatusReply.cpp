#include "StatusReply.h"
#include "Q2Query.h"
#include <optional>

namespace StatusReply {

QString Parsed::value(const QString& key) const
{
    for (const auto& [k, v] : settings)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return QString();
}

namespace {
const QByteArray StatusHead = QByteArray(4, '\xFF') + "print\n";

// What QString::trimmed takes for space in Latin-1 text.
bool isLatin1Space(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '\t' && u <= '\r') || u == 0x85 || u == 0xA0;
}

QByteArrayView trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && isLatin1Space(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isLatin1Space(v.back()))
        v.chop(1);
    return v;
}

// The first two words of a player line's numbers, split on spaces as the game writes them.
std::pair<QByteArrayView, QByteArrayView> firstTwoWords(QByteArrayView v)
{
    QByteArrayView words[2];
    int found = 0;
    while (found < 2 && !v.isEmpty()) {
        const qsizetype space = v.indexOf(' ');
        const QByteArrayView word = space < 0 ? v : v.first(space);
        if (!word.isEmpty())
            words[found++] = word;
        if (space < 0)
            break;
        v = v.sliced(space + 1);
    }
    return {words[0], words[1]};
}
}

// A busy refresh reads thousands of these a second: the text is cut as bytes, and only what is
// kept becomes a string.
std::optional<Parsed> parse(const QByteArray& datagram)
{
    if (!isStatusReply(datagram))
        return std::nullopt;
    QByteArrayView text = QByteArrayView(datagram).sliced(StatusHead.size());
    Parsed out;
    // "\key\value\key\value": a key without its value keeps an empty one.
    const qsizetype firstEnd = text.indexOf('\n');
    QByteArrayView settings = firstEnd < 0 ? text : text.first(firstEnd);
    text = firstEnd < 0 ? QByteArrayView() : text.sliced(firstEnd + 1);
    if (const qsizetype lead = settings.indexOf('\\'); lead >= 0) {
        settings = settings.sliced(lead + 1);
        out.settings.reserve(settings.count('\\') / 2 + 1);
        for (;;) {
            const qsizetype keyEnd = settings.indexOf('\\');
            if (keyEnd < 0) {
                out.settings.append({QString::fromLatin1(settings), QString()});
                break;
            }
            const QByteArrayView key = settings.first(keyEnd);
            settings = settings.sliced(keyEnd + 1);
            const qsizetype valueEnd = settings.indexOf('\\');
            out.settings.append(
                {QString::fromLatin1(key), QString::fromLatin1(valueEnd < 0 ? settings : settings.first(valueEnd))});
            if (valueEnd < 0)
                break;
            settings = settings.sliced(valueEnd + 1);
        }
    }
    // Player lines: frags ping "name".
    for (bool more = firstEnd >= 0; more;) {
        const qsizetype lineEnd = text.indexOf('\n');
        more = lineEnd >= 0;
        const QByteArrayView line = trimmed(more ? text.first(lineEnd) : text);
        if (more)
            text = text.sliced(lineEnd + 1);
        if (line.isEmpty())
            continue;
        Player p;
        const qsizetype quote = line.indexOf('"');
        const auto [frags, ping] = firstTwoWords(quote < 0 ? line : line.first(quote));
        p.frags = QLatin1StringView(frags).toInt();
        p.ping = QLatin1StringView(ping).toInt();
        if (quote >= 0) {
            const qsizetype end = line.lastIndexOf('"');
            p.name = QString::fromLatin1(end > quote ? line.sliced(quote + 1, end - quote - 1)
                                                     : line.sliced(quote + 1));
        }
        out.players.append(p);
    }
    return out;
}

bool isStatusReply(const QByteArray& datagram) { return datagram.startsWith(StatusHead); }

Summary summarize(const Parsed& reply)
{
    Summary s;
    s.name = reply.value(QStringLiteral("hostname")).trimmed();
    s.map = reply.value(QStringLiteral("mapname"));
    s.version = reply.value(QStringLiteral("version"));
    // "game" is the mod folder where one runs; "gamename" the base game otherwise.
    s.game = reply.value(QStringLiteral("game"));
    if (s.game.isEmpty())
        s.game = reply.value(QStringLiteral("gamename"));
    if (s.game.isEmpty())
        s.game = QStringLiteral("baseq2");
    s.protocol = reply.value(QStringLiteral("protocol")).toInt();
    s.players = static_cast<int>(reply.players.size());
    s.maxPlayers = reply.value(QStringLiteral("maxclients")).toInt();
    s.needPass = reply.value(QStringLiteral("needpass")).toInt() & (Summary::PlayPassword | Summary::SpectatorPassword);
    return s;
}

QString classicVersion(int protocol)
{
    // The probing stops at the first "info N" the server takes; past "info 34" it is the last
    // stage. A server that does not say speaks the game's last release, 34.
    if (protocol == 0)
        protocol = 34;
    const int stage = protocol >= 31 && protocol <= 34 ? protocol - 30 : 5;
    return Q2Query::versionText(stage);
}
}
