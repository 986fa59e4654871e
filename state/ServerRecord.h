#pragma once
#include <QString>
#include <QtGlobal>

// One probed server. Text fields keep their fixed widths (filled with spaces).
struct ServerRecord {
    qint32 address = 0;   // IPv4 in network byte order, see AddrToLong
    qint32 port = 0;
    qint32 ping = 0;
    qint32 hops = 0;
    QString name;      // 50 characters
    QString version;   // 5 characters
    qint16 favorite = 0;

    bool operator==(const ServerRecord&) const = default;
};

namespace ServerLine {
constexpr int NameWidth = 50;
constexpr int VersionWidth = 5;

// Fills with spaces on the right to `width`, cutting a longer text.
QString fixed(const QString& text, int width);

// The 90-character row of the server list.
QString build(double averagePing, bool favorite, const QString& addressAndPort, const QString& name,
              const QString& version, const QString& map, const QString& players);

// Writes " - ", the hop count in three characters and one space over positions 59 to 65.
QString withHops(const QString& line, int hops);

// Whole number nearest to v, halves to the even number.
qint32 roundHalfEven(double v);
}
