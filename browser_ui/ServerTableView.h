#pragma once
#include <QTableView>
#include <functional>

// The browser's table.
// - Rows that a frame adds are laid out by a zero timer after the frame, which cost a second
//   paint of the window per frame; the window lays them out before it paints.
// - A frame that changes nothing in view paints nothing: sorted by ping, most answers of a
//   refresh land below the rows in view, and the cells' paint is most of a frame's cost. What is
//   in view is told by a fingerprint of the cells drawn and of everything else that draws them.
class ServerTableView : public QTableView {
public:
    explicit ServerTableView(QWidget* parent = nullptr);
    void layOutPendingRows() { executeDelayedItemsLayout(); }
    // The window's own repaint: only then are the last frame's pixels known to be on screen.
    void beginWindowPaint()
    {
        m_inWindowPaint = true;
        m_keptThisPaint = false;
    }
    bool keptThisPaint() const { return m_keptThisPaint; }
    void endWindowPaint() { m_inWindowPaint = false; }
    int skippedPaints() const { return m_skipped; }
    // A row's menu asked for, by the mouse at a point of the viewport or by the keyboard (the
    // Menu key) for the current row.
    std::function<void(const QPoint& inViewport)> onRowMenu;

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    size_t fingerprint() const;
    size_t m_shown = 0;   // the fingerprint of what the viewport shows; 0: not known
    bool m_inWindowPaint = false;
    bool m_keptThisPaint = false;
    bool m_scrolled = false;   // since the last whole paint
    int m_skipped = 0;
};
