#pragma once
#include <QFont>

// The fonts the windows were laid out for, with Linux fallbacks: Arial and Courier New are often
// missing there.
namespace UiFonts {
// The windows' small sans font (8 points at 96 dots per inch): captions fit the sizes they were drawn at.
QFont ui();
// The sans family at a given size, for the windows whose texts have sizes of their own (the
// launcher's buttons, the splash).
QFont sans(double points, bool bold = false);
// A fixed-width font for the list's columns.
QFont fixed(double points = 8.25);
}
