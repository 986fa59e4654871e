#pragma once
#include <QTableView>

// The browser's table. Rows that a frame adds are laid out by a zero timer after the frame,
// which cost a second paint of the window per frame; the window lays them out before it paints.
class ServerTableView : public QTableView {
public:
    using QTableView::QTableView;
    void layOutPendingRows() { executeDelayedItemsLayout(); }
};
