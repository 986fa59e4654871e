#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// A Quake 2 "status" reply read into its parts: the server's settings in the order it sent them
// and its players. Bytes are taken as Latin-1, as the game sends them.
namespace StatusReply {

struct Player {
    int frags = 0;
    int ping = 0;
    QString name;
};

struct Parsed {
    QList<QPair<QString, QString>> settings;
    QList<Player> players;
    QString value(const QString& key) const;   // empty when the server did not send it
};

// Nothing when the datagram is no status reply ("\xff\xff\xff\xff" "print\n" ...).
std::optional<Parsed> parse(const QByteArray& datagram);
bool isStatusReply(const QByteArray& datagram);   // what parse takes, without reading it

// The summary a browser row shows.
struct Summary {
    QString name, map, game, version;
    int protocol = 0;   // 0: the server does not say
    int players = 0, maxPlayers = 0;
    // "needpass", as the game sets it: 1, a password to play; 2, one to spectate.
    int needPass = 0;
    static constexpr int PlayPassword = 1, SpectatorPassword = 2;
};
Summary summarize(const Parsed& reply);

// The saved list format's version text for a protocol, as probing "info 31" to "info 34" gives it
// (0, not said, is taken as 34).
QString classicVersion(int protocol);
}
