#pragma once
#include <QStringList>

// The game's deathmatch flags (the "dmflags" setting) in words, lowest bit first.
namespace DmFlags {
QStringList names(qint64 flags);
}
