#include "PaintThrottle.h"
#include "ListBoxWidget.h"

PaintThrottle::PaintThrottle(QWidget* widget, int intervalMs) : m_widget(widget)
{
    if (!m_widget || !m_widget->updatesEnabled()) {
        m_widget = nullptr;   // someone else holds it back already
        return;
    }
    m_widget->setUpdatesEnabled(false);
    m_frame.setInterval(intervalMs);
    QObject::connect(&m_frame, &QTimer::timeout, [this] {
        if (!m_widget)
            return;
        m_widget->setUpdatesEnabled(true);
        m_widget->repaint();   // one frame of everything that changed since the last
        m_widget->setUpdatesEnabled(false);
    });
    m_frame.start();
}

PaintThrottle::~PaintThrottle()
{
    m_frame.stop();
    if (!m_widget)
        return;
    m_widget->setUpdatesEnabled(true);   // and the last frame follows at once
    for (ListBoxWidget* list : m_widget->findChildren<ListBoxWidget*>())
        list->layOutIfPending();
}
