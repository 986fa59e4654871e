#pragma once
#include "StatusText.h"

struct ProgramState;
struct MainControls;

namespace ServerStatus {
// "Server Info": asks the selected server for its status and shows it.
void showForSelection(ProgramState& state, MainControls& controls);
}
