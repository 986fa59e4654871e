/*
 * Paints a padlock at four pixel sizes and hands out one of two cached icons, shut or open. The
 * shape is laid out on a grid of 16 units and scaled to each size.
 */
#include "LockIcon.h"
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace LockIcon {
namespace {
QPixmap draw(int size, bool shut)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QGuiApplication::palette().color(QPalette::Text);
    // At size 32 a unit is 2 pixels, so the body, 10 units wide, takes 20.
    const qreal s = size / 16.0;
    // The shackle, swung aside when open.
    QPen pen(ink, 1.6 * s);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Open moves the shackle 3 units right, and its right leg then stops at 5, above the body's
    // top at 7.
    const QRectF shackle(4.5 * s + (shut ? 0 : 3 * s), 1.5 * s, 7 * s, 9 * s);
    QPainterPath arc;
    arc.moveTo(shackle.left(), 7.5 * s);
    arc.arcTo(shackle.left(), shackle.top(), shackle.width(), shackle.width(), 180, -180);
    arc.lineTo(shackle.right(), shut ? 7.5 * s : 5 * s);
    p.drawPath(arc);
    // The body.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(3 * s, 7 * s, 10 * s, 8 * s), 1.5 * s, 1.5 * s);
    return pixmap;
}
}

QIcon icon(bool shut)
{
    // Built on the first call, which needs a running QGuiApplication for the palette and pixmaps.
    static const QIcon open = [] {
        QIcon i;
        for (int size : {16, 24, 32, 48})
            i.addPixmap(draw(size, false));
        return i;
    }();
    static const QIcon closed = [] {
        QIcon i;
        for (int size : {16, 24, 32, 48})
            i.addPixmap(draw(size, true));
        return i;
    }();
    return shut ? closed : open;
}
}
