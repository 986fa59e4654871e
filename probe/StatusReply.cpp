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

std::optional<Parsed> parse(const QByteArray& datagram)
{
    static const QByteArray head = QByteArray(4, '\xFF') + "print\n";
    if (!datagram.startsWith(head))
        return std::nullopt;
    const QString text = QString::fromLatin1(datagram.mid(head.size()));
    const QStringList lines = text.split(QLatin1Char('\n'));
    Parsed out;
    if (lines.isEmpty())
        return out;
    // "\key\value\key\value": a key without its value keeps an empty one.
    const QStringList parts = lines.first().split(QLatin1Char('\\'));
    for (int i = 1; i < parts.size(); i += 2)
        out.settings.append({parts[i], i + 1 < parts.size() ? parts[i + 1] : QString()});
    // Player lines: frags ping "name".
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        Player p;
        const int quote = line.indexOf(QLatin1Char('"'));
        const QStringList numbers = (quote < 0 ? line : line.left(quote)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        p.frags = numbers.value(0).toInt();
        p.ping = numbers.value(1).toInt();
        if (quote >= 0) {
            const int end = line.lastIndexOf(QLatin1Char('"'));
            p.name = end > quote ? line.mid(quote + 1, end - quote - 1) : line.mid(quote + 1);
        }
        out.players.append(p);
    }
    return out;
}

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
