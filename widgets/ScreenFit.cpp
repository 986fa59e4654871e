/*
 * Shrinks and moves a window into its screen's available area. keepOnScreen() fits it once and
 * attaches a FrameWatch, which calls fit() again when the window is shown, changes screen or gets
 * a frame of another size.
 */
#include "ScreenFit.h"
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ScreenFit {
namespace {
QSize frameOf(const QWidget* w) { return w->frameGeometry().size() - w->geometry().size(); }

class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget* window)
        : QObject(window),
          m_window(window),
          m_frame(frameOf(window))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_window
            && (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::ScreenChangeInternal
                || e->type() == QEvent::Show)) {
            const QSize frame = frameOf(m_window);
            const bool screenChanged = e->type() == QEvent::ScreenChangeInternal;
            // Only a new frame or screen: the player's own moves and sizes are theirs.
            if (frame != m_frame || screenChanged || e->type() == QEvent::Show) {
                // Stored before fit(), whose own resize and move can come back through this
                // filter: they then find the frame unchanged and stop there.
                m_frame = frame;
                fit(m_window);
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    QSize m_frame;
};
}

void fit(QWidget* w)
{
    if (w->isMaximized() || w->isFullScreen())
        return;   // the window manager's to place
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect room = s->availableGeometry();
    const QSize frame = frameOf(w);
    const QSize size(std::min(w->width(), room.width() - frame.width()),
                     std::min(w->height(), room.height() - frame.height()));
    if (size != w->size())
        w->resize(size);
    QRect g = w->frameGeometry();
    if (!room.contains(g)) {
        // QRect's right() is the last pixel inside, hence the + 1: in a room of 0 to 1919, a frame
        // 800 wide starts at 1120 at most. The std::max keeps the clamp's bounds in order when the
        // frame is wider than the room, which then lines up left.
        g.moveLeft(std::clamp(g.left(), room.left(), std::max(room.left(), room.right() - g.width() + 1)));
        g.moveTop(std::clamp(g.top(), room.top(), std::max(room.top(), room.bottom() - g.height() + 1)));
        w->move(g.topLeft());
    }
}

void keepOnScreen(QWidget* w)
{
    fit(w);
    // The window owns the watch as its parent.
    w->installEventFilter(new FrameWatch(w));
}
}
