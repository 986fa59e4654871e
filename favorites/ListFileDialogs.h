#pragma once
#include "ListFile.h"
#include <optional>
#include <vector>

class QWidget;

// The saved list files as a window asks for them: the file dialogs, the replace question and the
// messages of a file that cannot be read or written. Shared by every window; nothing here holds
// a window's state.
namespace ListFileDialogs {
inline constexpr const char* Filter = "Zentrova (*.Qrx)";
// The file to save to, asking before an existing one is replaced; empty to stop.
QString chooseSaveFile(QWidget* parent);
// Writes the lists, or says why they could not be written.
void writeOrTell(QWidget* parent, const QString& path, const ListFile::Lists& lists);
// Asks for the file and writes the lists.
void saveLists(const ListFile::Lists& lists, QWidget* parent);
// Asks for the file and the player's name, and writes these records as one list.
void saveOneList(const std::vector<ServerRecord>& records, QWidget* parent);
// Asks for a file and reads it, saying what is wrong with it; nothing when none was read.
std::optional<ListFile::Lists> open(QWidget* parent);
}
