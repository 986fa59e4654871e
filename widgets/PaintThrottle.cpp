#include "PaintThrottle.h"
#include "ListBoxWidget.h"
#include <QCoreApplication>
#include <QEvent>
#include <QList>

namespace {
QList<const QWidget*> g_framed;   // the windows whose painting is held back now
}

PaintThrottle::PaintThrottle(QWidget* widget, int intervalMs)
    : m_window(widget ? widget->window() : nullptr)
{
    if (!m_window || g_framed.contains(m_window)) {
        m_window = nullptr;   // a run that runs inside another one: the outer one frames
        return;
    }
    g_framed.append(m_window);
    m_window->installEventFilter(this);
    m_frame.setInterval(intervalMs);
    QObject::connect(&m_frame, &QTimer::timeout, this, &PaintThrottle::frame);
    m_frame.start();
}

PaintThrottle::~PaintThrottle()
{
    m_frame.stop();
    if (!m_window)
        return;
    m_window->removeEventFilter(this);
    g_framed.removeAll(m_window);
    for (ListBoxWidget* list : m_window->findChildren<ListBoxWidget*>())
        list->layOutIfPending();
    frame();   // the last frame at once
}

bool PaintThrottle::framing(const QWidget* widget) { return widget && g_framed.contains(widget->window()); }

bool PaintThrottle::eventFilter(QObject* watched, QEvent* event)
{
    // The paint request Qt posts once something changed: kept for the next frame. Qt posts no
    // other one until it is delivered, so everything that changes meanwhile goes into it.
    if (watched == m_window && event->type() == QEvent::UpdateRequest && !m_releasing) {
        m_pending = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void PaintThrottle::frame()
{
    if (!m_pending || !m_window)
        return;
    m_pending = false;
    m_releasing = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_releasing = false;
}
