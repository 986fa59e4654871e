#pragma once

struct ProgramState;
class QWidget;

// "&Save" and "&Load" of the main window, and the matcher's "Save".
namespace ListFileCommands {
inline constexpr const char* Filter = "Zentrova (*.Qrx)";
void saveMainList(ProgramState& state, QWidget* parent);
void saveMatcherLists(ProgramState& state, QWidget* parent);
// Reads a chosen file into the matcher data; true when the matcher window is to open.
bool load(ProgramState& state, QWidget* parent);
}
