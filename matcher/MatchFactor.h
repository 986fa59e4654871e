#pragma once
#include <QString>
#include <vector>

// What the matcher shows for a player and server, and the Match Factor that rates a server
// for the group (the mean absolute deviation of the players' values).
namespace MatchFactor {

enum class Mode { HopsFirst, PingsOnly };

// Number patterns.
QString fmtHashDot3(double v);   // "##.###": three decimals at most, no leading zero, point always
QString fmtDot000(double v);     // "##.000": exactly three decimals, no leading zero
QString fmtHash(qint64 v);       // "###" and "##": 0 gives the empty text
QString fmt000(qint64 v);        // "000": at least three digits

QString displayText(Mode mode, int hops, int ping);
double value(Mode mode, int hops, int ping);
double matchFactor(const std::vector<double>& values);
// The order of two cell texts when the grid is sorted: texts that read as numbers as numbers,
// numbers before texts, texts without regard to case.
bool cellLess(const QString& a, const QString& b);
// One server's row in a mode: what each player's cell shows, and the Match Factor's text.
struct RowTexts {
    std::vector<QString> players;
    QString factor;
};
struct Measure {
    int hops = 0;
    int ping = 0;
};
RowTexts rowTexts(Mode mode, const std::vector<Measure>& players);
// The cell a run shows at once: hops ("##"), ".", and the plain average read up to its second point.
QString runCellText(int hops, double averagePing);
}
