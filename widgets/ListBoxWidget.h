#pragma once
#include <QListWidget>

// A list box whose layout follows a run's frames: while its window's painting is held back
// (see PaintThrottle), a line inserted in the middle does not lay out every line again at once;
// the layout is done for the next frame. Without that, a refresh that inserts a line per server
// costs time in proportion to the lines listed so far, for every server.
class ListBoxWidget : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    void doItemsLayout() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // The layout and scrolling held back for a frame, done now.
    void layOutIfPending();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool m_layoutPending = false;
    QPersistentModelIndex m_scrollTo;   // asked for between frames: done after the layout
    ScrollHint m_scrollHint = EnsureVisible;
};
