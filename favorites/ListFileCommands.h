#pragma once

#include <vector>

struct ProgramState;
struct ServerRecord;
class QWidget;

// "&Save" and "&Load" of the main window, and the matcher's "Save".
namespace ListFileCommands {
inline constexpr const char* Filter = "Zentrova (*.Qrx)";
void saveMainList(ProgramState& state, QWidget* parent);
// The same for records a window holds itself: asks for the file and the name, writes one list.
void saveOneList(const std::vector<ServerRecord>& records, QWidget* parent);
void saveMatcherLists(ProgramState& state, QWidget* parent);
// Reads a chosen file into the matcher data; true when the matcher window is to open.
bool load(ProgramState& state, QWidget* parent);
}
