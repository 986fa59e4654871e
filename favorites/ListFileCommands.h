#pragma once

#include <vector>

struct ProgramState;
struct ServerRecord;
class QWidget;

// "&Save" and "&Load" of the main window, on the program's state.
namespace ListFileCommands {
void saveMainList(ProgramState& state, QWidget* parent);
// Reads a chosen file into the matcher data; true when the matcher window is to open.
bool load(ProgramState& state, QWidget* parent);
}
