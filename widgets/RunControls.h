#pragma once
#include "MainControls.h"

// What the main window's two runs take from the player while they run, in one place: Cancel on,
// the controls the run holds off, the Ping menu off; after, all of it back and the progress bar
// gone. Server Info stays off after either: it waits for a row to be chosen again.
namespace RunControls {
enum class Run { Refresh, HopCount };
void begin(const MainControls& c, Run run);
void end(const MainControls& c, Run run);
}
