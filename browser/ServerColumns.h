#pragma once
#include "probe/HopEngine.h"
#include "probe/ProbeEngine.h"
#include "country/CountryLookup.h"
#include <QString>
#include <QVariant>
#include <array>

// What one cell of the browser's table is made from.
struct ServerCell {
    const ProbeResult& r;
    const HopResult* hops;   // this address's count, if any
    bool favorite;
    bool recent;   // joined lately
    bool answered;
    bool down;
    bool seen;                               // down now, its texts its last answer's
    const CountryLookup::Country* country;   // nullptr: no country data on this system
    int pingBefore;                          // the game ping of the refresh before; -1: none
};

// One column of the browser's table: the model reads its texts and sort keys from here, the
// window its widths.
struct ServerColumn {
    const char* title;
    const char* word;   // the title in plain text (a CSV header)
    const char* tip;
    int width;   // at first, before the player moves it
    Qt::Alignment alignment;
    QString (*text)(const ServerCell&);
    // How the column sorts, one of: a number (most columns; the sort reads it straight from the
    // rows, a refresh of thousands sorts often), a key of bytes, or, with neither, the text in any
    // case.
    qint64 (*number)(const ServerCell&);
    QByteArray (*bytes)(const ServerCell&);
};
