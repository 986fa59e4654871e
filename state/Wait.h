#pragma once
#include <functional>

// The two ways a long handler lets the rest of the program run.
namespace Wait {
// Runs the events that are pending now, once.
void doEvents();
// Blocks in the event loop while `condition` holds; false when it ended because the program is closing.
bool waitWhile(const std::function<bool()>& condition);
// Set once the main window's close was accepted: every wait ends and runs stop.
bool closing();
void setClosing(bool value);
}
