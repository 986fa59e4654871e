#include "ListBoxWidget.h"
#include "PaintThrottle.h"
#include <QEvent>

void ListBoxWidget::doItemsLayout()
{
    if (PaintThrottle::framing(this)) {
        m_layoutPending = true;   // nothing is drawn until the next frame: lay out then, once
        viewport()->update();
        return;
    }
    m_layoutPending = false;
    QListWidget::doItemsLayout();
}

void ListBoxWidget::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (m_layoutPending) {
        m_scrollTo = index;   // where the line will be is known after the layout
        m_scrollHint = hint;
        return;
    }
    QListWidget::scrollTo(index, hint);
}

void ListBoxWidget::layOutIfPending()
{
    if (m_layoutPending) {
        m_layoutPending = false;
        QListWidget::doItemsLayout();
    }
    if (m_scrollTo.isValid()) {
        const QModelIndex to = m_scrollTo;
        m_scrollTo = QPersistentModelIndex();
        QListWidget::scrollTo(to, m_scrollHint);
    }
}

void ListBoxWidget::paintEvent(QPaintEvent* event)
{
    layOutIfPending();
    QListWidget::paintEvent(event);
}

bool ListBoxWidget::viewportEvent(QEvent* event)
{
    // A click or a look-up of a line's place between two frames needs the layout now.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ToolTip:
    case QEvent::Wheel: layOutIfPending(); break;
    default: break;
    }
    return QListWidget::viewportEvent(event);
}
