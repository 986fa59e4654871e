/*
 * Lays out the server list's rows as fixed-width text, so that a column is found by its position
 * alone. build() pads or cuts the text fields through fixed(), and withHops() later writes a hop
 * count into a finished row without moving the columns behind it.
 */
#include "ServerRecord.h"
#include <cmath>

namespace ServerLine {

QString fixed(const QString& text, int width)
{
    if (text.size() >= width)
        return text.left(width);
    return text + QString(width - text.size(), QLatin1Char(' '));
}

QString build(double averagePing, bool favorite, const QString& addressAndPort, const QString& name,
              const QString& version, const QString& map, const QString& players)
{
    // Cut, not rounded, then filled with zeros: 7.9 becomes 007, so up to 999 the text order of
    // rows is also their ping order.
    const qint64 whole = static_cast<qint64>(std::trunc(averagePing));
    QString line = QString::number(whole).rightJustified(3, QLatin1Char('0'));
    line += favorite ? QStringLiteral(" -*") : QStringLiteral(" - ");
    line += fixed(addressAndPort, 22);
    line += QStringLiteral(" - ");
    line += fixed(name, 33);
    line += QStringLiteral(" - ");
    line += fixed(version, 4);
    line += QStringLiteral(" - ");
    line += fixed(map, 8);
    line += QStringLiteral(" - ");
    line += fixed(players, 5);
    return line;
}

QString withHops(const QString& line, int hops)
{
    QString out = line;
    if (out.size() < 65)
        out = fixed(out, 65);
    const QString cell = QStringLiteral(" - ")
        + (hops == 0 ? QStringLiteral("   ") : QString::number(hops).rightJustified(3)) + QLatin1Char(' ');
    // Overwrites the last six characters of the 33 wide name and the space after it.
    out.replace(58, 7, cell.left(7));
    return out;
}

qint32 roundHalfEven(double v)
{
    return static_cast<qint32>(std::nearbyint(v));   // default rounding mode is to nearest, ties to even
}

}
