#pragma once
#include <QKeySequence>
#include <QString>
#include <functional>
#include <initializer_list>

class QHeaderView;
class QWidget;
class QMainWindow;
class QMenu;

// The browser's menu bar: every action of its window, each with its shortcut, so that all of them
// can be reached from the keyboard (F10 or Alt) and are read out by a screen reader; the popup
// menus are shortcuts to the same actions.
namespace BrowserMenus {
// Where an action stands besides the menus: on the toolbar (Gap: after a separator), or, with its
// shortcut, for the table alone (GapTable: on the toolbar too).
enum class Place { Bar, Gap, Menus, Table, GapTable };
struct Action {
    const char* name;   // its object name, by which the menus and tests find it
    QString text;
    QKeySequence key;
    std::function<void()> run;
    Place place;
};
// The window's actions and its toolbar ("toolbar"), whose overflow button is named for a screen reader.
void addActions(QMainWindow& window, QWidget* table, std::initializer_list<Action> actions);
// The window's actions are found by their object names.
void build(QMainWindow& window, QHeaderView* header, const std::function<void()>& columnsChanged);
// The column chooser: one check item per column, in the header's order. The last shown column
// stays: a table of no columns cannot be brought back from its header.
void fillColumns(QMenu& menu, QHeaderView* header, const std::function<void()>& changed);
// The menu of a row: what can be done with the selected servers.
void fillRow(QMenu& menu, const QMainWindow& window);
}
