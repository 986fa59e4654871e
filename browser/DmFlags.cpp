/*
 * Turns a dmflags number into display words by testing its bits against a table whose positions
 * are the bit numbers.
 */
#include "DmFlags.h"

namespace DmFlags {

QStringList names(qint64 flags)
{
    // The base game's flags, then those of the two mission packs.
    static const char* const words[] = {
        "No health",         "No items",       "Weapons stay",     "No falling damage", "Instant items",  "Same map",
        "Teams by skin",     "Teams by model", "No friendly fire", "Spawn farthest",    "Force respawn",  "No armour",
        "Allow exit",        "Infinite ammo",  "Quad drop",        "Fixed FOV",         "Quad fire drop", "No mines",
        "No stacked double", "No nukes",       "No spheres"};
    QStringList out;
    constexpr int known = int(sizeof words / sizeof words[0]);
    // Bits 0 to 30 are looked at; bit 31 and above add nothing to the list.
    for (int bit = 0; bit < 31; ++bit) {
        if (!(flags & (qint64(1) << bit)))
            continue;
        // The table has 21 words, so bit 21 comes out as "Flag 2097152".
        out << (bit < known ? QString::fromLatin1(words[bit]) : QStringLiteral("Flag %1").arg(qint64(1) << bit));
    }
    return out;
}
}
