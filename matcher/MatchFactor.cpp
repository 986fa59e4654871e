/*
 * Turns hop counts and pings into cell texts, rates a server by how far its players' values lie
 * apart, and orders cell texts for sorting. rowTexts ties the first two together: for each player
 * it takes a text to show and, separately, a number to calculate with, then formats the deviation
 * of those numbers. The functions keep no state, so the order of calls does not matter.
 */
#include "MatchFactor.h"
#include <optional>
#include "net/ZentrovaMod.h"
#include <cmath>

namespace MatchFactor {

namespace {
// Drops the zero before the point, as the patterns write numbers below one.
QString withoutLeadingZero(QString s)
{
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s;
}
double readNumber(const QString& text) { return ZentrovaMod::LeadingNumber(text); }
}

QString fmtHashDot3(double v)
{
    // Trailing zeros go but the point stays, as it stops the loop: 12.050 becomes "12.05", 12
    // becomes "12." and 0 ends as ".".
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s == QLatin1String("-0."))
        s = QStringLiteral("0.");
    s = withoutLeadingZero(s);
    if (s == QLatin1String("0."))
        return QStringLiteral(".");
    return s;
}

QString fmtDot000(double v)
{
    QString s = QString::number(v, 'f', 3);
    if (s == QLatin1String("-0.000"))
        s = QStringLiteral("0.000");
    return withoutLeadingZero(s);
}

QString fmtHash(qint64 v) { return v == 0 ? QString() : QString::number(v); }

QString fmt000(qint64 v)
{
    // The sign is set apart so that the zeros come after it: -5 gives "-005".
    if (v < 0)
        return QLatin1Char('-') + QString::number(-v).rightJustified(3, QLatin1Char('0'));
    return QString::number(v).rightJustified(3, QLatin1Char('0'));
}

QString displayText(Mode mode, int hops, int ping)
{
    if (mode == Mode::PingsOnly)
        return fmtHash(ping);
    return fmtHashDot3(readNumber(QString::number(hops) + QLatin1Char('.') + QString::number(ping)));
}

double value(Mode mode, int hops, int ping)
{
    if (mode == Mode::PingsOnly)
        return readNumber(fmtHash(ping));
    // The ping is padded so that it keeps its weight behind the point: at 5 hops, 45 becomes
    // "005.045" and 450 becomes "005.450".
    return readNumber(fmtHashDot3(readNumber(fmt000(hops) + QLatin1Char('.') + fmt000(ping))));
}

double matchFactor(const std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    double sum = 0.0;
    for (double v : values)
        sum += v;
    const double avg = sum / static_cast<double>(values.size());
    double dev = 0.0;
    for (double v : values)
        dev += std::fabs(v - avg);
    // The values 1, 2 and 6 have the mean 3 and the deviations 2, 1 and 3, which gives 2.
    return dev / static_cast<double>(values.size());
}

QString runCellText(int hops, double averagePing)
{
    return fmtHashDot3(readNumber(fmtHash(hops) + QLatin1Char('.') + QString::number(averagePing, 'g', 15)));
}

RowTexts rowTexts(Mode mode, const std::vector<Measure>& players)
{
    RowTexts out;
    std::vector<double> values;
    values.reserve(players.size());
    for (const Measure& m : players) {
        out.players.push_back(displayText(mode, m.hops, m.ping));
        values.push_back(value(mode, m.hops, m.ping));
    }
    out.factor = fmtDot000(matchFactor(values));
    return out;
}

namespace {
std::optional<double> asNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);   // ".500" and "12." read as numbers too
    if (ok)
        return v;
    return std::nullopt;
}
}

bool cellLess(const QString& a, const QString& b)
{
    const auto x = asNumber(a);
    const auto y = asNumber(b);
    if (x && y)
        return *x < *y;
    // At most one is a number here, so the two differ only when exactly one is.
    if (x != y)
        return x.has_value();   // numbers before texts
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}
