/*
 * Derives the panel's strip from the difference between a screen's full and available geometry,
 * names the edge it lies on, and turns that name into a corner for the launcher. launcherBeside()
 * needs no edge and works from the icon or the pointer. Right and bottom are exclusive in Rect but
 * inclusive in QRect, hence the + 1 at each conversion.
 */
#include "Iconize.h"
#include <QScreen>
#include <algorithm>

namespace Iconize {

namespace {
Rect fromQRect(const QRect& q) { return {q.left(), q.top(), q.right() + 1, q.bottom() + 1}; }
}

Rect workArea(const QScreen* screen) { return screen ? fromQRect(screen->availableGeometry()) : Rect{}; }

Rect GetTaskbarRect(const QScreen* screen)
{
    if (!screen)
        return {};
    const QRect g = screen->geometry();
    const QRect a = screen->availableGeometry();
    if (a == g)
        return {};
    // The panel takes one side: the strip of the screen outside the work area.
    if (a.top() > g.top())
        return {g.left(), g.top(), g.right() + 1, a.top()};
    if (a.bottom() < g.bottom())
        return {g.left(), a.bottom() + 1, g.right() + 1, g.bottom() + 1};
    if (a.left() > g.left())
        return {g.left(), g.top(), a.left(), g.bottom() + 1};
    if (a.right() < g.right())
        return {a.right() + 1, g.top(), g.right() + 1, g.bottom() + 1};
    return {};
}

QString TaskbarEdge(const Rect& r)
{
    // The tests overlap and later ones overwrite earlier ones, so their order matters. {0, 1040,
    // 1920, 1080} gives BOTTOM and returns early; the zero rectangle passes none and leaves the
    // result empty.
    QString result;
    if ((r.top <= 0 || r.left > 0) && r.right > r.bottom)
        result = QStringLiteral("TOP");
    if (r.left <= 0) {
        if (r.right > 0 && r.top > 0 && r.bottom > 0)
            result = QStringLiteral("BOTTOM");
        if (r.top > 0)
            return result;
        if (r.right < r.bottom)
            result = QStringLiteral("LEFT");
    }
    // A right-hand panel {1860, 0, 1920, 1080} was already named TOP above, since 1920 > 1080;
    // this replaces it.
    if (r.top <= 0 && r.left > 0 && r.right > 0 && r.bottom > 0)
        result = QStringLiteral("RIGHT");
    return result;
}

QPoint launcherPosition(const QString& edge, const Rect& w, QSize s, QPoint current)
{
    if (edge == QLatin1String("BOTTOM") || edge == QLatin1String("RIGHT"))
        return {w.right - s.width(), w.bottom - s.height()};
    if (edge == QLatin1String("TOP"))
        return {w.right - s.width(), w.top};
    if (edge == QLatin1String("LEFT"))
        return {w.left, w.bottom - s.height()};
    return current;
}

QPoint launcherBeside(const QRect& icon, QPoint pointer, const Rect& w, QSize s)
{
    const QRect anchor = icon.isValid() && !icon.isEmpty() ? icon : QRect(pointer, QSize(1, 1));
    // Right edges aligned, as a menu of the icon opens.
    int x = anchor.right() + 1 - s.width();
    int y = anchor.top() - s.height();
    if (y < w.top)
        y = anchor.bottom() + 1;
    // The outer max wins when the launcher is larger than the work area, so its left and top stay
    // visible.
    x = std::max(w.left, std::min(x, w.right - s.width()));
    y = std::max(w.top, std::min(y, w.bottom - s.height()));
    return {x, y};
}

}
