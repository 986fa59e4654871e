#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QScreen;

// Where the task bar is, and where the launcher goes next to it.
namespace Iconize {

// A rectangle as left, top, right, bottom, in screen pixels.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

// The strip between the screen and its work area (the panel), or the zero rectangle when there is none.
Rect GetTaskbarRect(const QScreen* screen);
Rect workArea(const QScreen* screen);
QString TaskbarEdge(const Rect& r);
// The launcher's top left corner for an edge; `current` when the edge is empty.
QPoint launcherPosition(const QString& edge, const Rect& work, QSize outerSize, QPoint current);
// Where no panel reserves an edge: beside the tray icon (its geometry where the tray tells it,
// else the pointer's position), above it where there is room, else below; kept in the work area.
QPoint launcherBeside(const QRect& icon, QPoint pointer, const Rect& work, QSize outerSize);
}
