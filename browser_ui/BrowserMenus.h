#pragma once
#include <functional>

class QHeaderView;
class QMainWindow;
class QMenu;

// The browser's menu bar: every action of its window, each with its shortcut, so that all of them
// can be reached from the keyboard (F10 or Alt) and are read out by a screen reader; the popup
// menus are shortcuts to the same actions.
namespace BrowserMenus {
// The window's actions are found by their object names.
void build(QMainWindow& window, QHeaderView* header, const std::function<void()>& columnsChanged);
// The column chooser: one check item per column, in the header's order. The last shown column
// stays: a table of no columns cannot be brought back from its header.
void fillColumns(QMenu& menu, QHeaderView* header, const std::function<void()>& changed);
// The menu of a row: what can be done with the selected servers.
void fillRow(QMenu& menu, const QMainWindow& window);
}
