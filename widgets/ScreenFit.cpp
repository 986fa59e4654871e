#include "ScreenFit.h"
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ScreenFit {

void fit(QWidget* w)
{
    // Never larger than the screen's free area, and wholly on it (a smaller screen than last time too).
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect room = s->availableGeometry();
    const QSize frame = w->frameGeometry().size() - w->geometry().size();
    w->resize(std::min(w->width(), room.width() - frame.width()),
              std::min(w->height(), room.height() - frame.height()));
    QRect g = w->frameGeometry();
    if (!room.contains(g)) {
        g.moveLeft(std::clamp(g.left(), room.left(), std::max(room.left(), room.right() - g.width() + 1)));
        g.moveTop(std::clamp(g.top(), room.top(), std::max(room.top(), room.bottom() - g.height() + 1)));
        w->move(g.topLeft());
    }
}
}
