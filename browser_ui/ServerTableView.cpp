#include "ServerTableView.h"
#include "browser/ServerTableModel.h"
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
void mix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// What a role's value draws: a colour, brush, font, icon or picture, or a number.
size_t drawnKey(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType: return 1;
    case QMetaType::QColor: return size_t(v.value<QColor>().rgba64());
    case QMetaType::QBrush: return size_t(v.value<QBrush>().color().rgba64()) ^ size_t(v.value<QBrush>().style());
    case QMetaType::QFont: return qHash(v.value<QFont>().key());
    case QMetaType::QIcon: return size_t(v.value<QIcon>().cacheKey());
    case QMetaType::QPixmap: return size_t(v.value<QPixmap>().cacheKey());
    case QMetaType::QImage: return size_t(v.value<QImage>().cacheKey());
    default: return qHash(v.toString()) ^ size_t(v.typeId());
    }
}
}

ServerTableView::ServerTableView(QWidget* parent)
    : QTableView(parent)
{
    // The cells paint the base themselves, so an unchanged view can keep its pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void ServerTableView::changeEvent(QEvent* event)
{
    m_shown = 0;   // style, palette, font, enabled or active state: drawn differently
    QTableView::changeEvent(event);
}

void ServerTableView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!onRowMenu)
        return;
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (const QModelIndex current = currentIndex(); current.isValid())
            onRowMenu(visualRect(current).center());
        return;
    }
    onRowMenu(event->pos());
}

void ServerTableView::scrollContentsBy(int dx, int dy)
{
    // A scroll moves pixels in the window's buffer, and some platforms move them in the display
    // server's copy alone: the next whole frame draws them all.
    m_shown = 0;
    m_scrolled = true;
    QTableView::scrollContentsBy(dx, dy);
}

bool ServerTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window()) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::ScreenChangeInternal:
            m_shown = 0;   // the window's pixels may be new
            break;
        default: break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

size_t ServerTableView::fingerprint() const
{
    const QAbstractItemModel* m = model();
    if (!m)
        return 0;
    size_t seed = 1;
    const QRect area = viewport()->rect();
    mix(seed, size_t(area.width()) << 20 | size_t(area.height()));
    mix(seed, size_t(horizontalOffset()) << 32 | size_t(uint(verticalOffset())));
    mix(seed, size_t(hasFocus()) | size_t(isEnabled()) << 1 | size_t(isActiveWindow()) << 2 | size_t(showGrid()) << 3);
    mix(seed, size_t(palette().cacheKey()));
    mix(seed, qHash(font().key()));
    mix(seed, size_t(reinterpret_cast<quintptr>(style())));
    mix(seed, qHash(currentIndex().row()) ^ qHash(currentIndex().column()) << 1);
    // Some styles light the cell under the mouse.
    const QModelIndex hovered = viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                                         : QModelIndex();
    mix(seed, qHash(hovered.row()) ^ qHash(hovered.column()) << 1);
    const int firstRow = rowAt(0), lastRow = rowAt(area.height() - 1);
    const int rows = m->rowCount(rootIndex());
    const int from = firstRow < 0 ? 0 : firstRow, to = lastRow < 0 ? rows - 1 : lastRow;
    mix(seed, size_t(uint(from)) << 32 | size_t(uint(to)));
    const int columns = m->columnCount(rootIndex());
    QList<int> shownColumns;
    for (int v = 0; v < columns; ++v) {
        const int c = horizontalHeader()->logicalIndex(v);
        if (isColumnHidden(c))
            continue;
        const int x = columnViewportPosition(c);
        if (x + columnWidth(c) < 0 || x >= area.width())
            continue;
        shownColumns.append(c);
        mix(seed, size_t(uint(x)) << 32 | size_t(uint(columnWidth(c))));
    }
    const QItemSelectionModel* selection = selectionModel();
    for (int r = from; r <= to && r < rows; ++r) {
        mix(seed, size_t(uint(rowViewportPosition(r))) << 32 | size_t(uint(rowHeight(r))));
        for (int c : std::as_const(shownColumns)) {
            const QModelIndex i = m->index(r, c, rootIndex());
            for (int role :
                 {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::ForegroundRole), int(Qt::BackgroundRole),
                  int(Qt::FontRole), int(Qt::TextAlignmentRole), int(Qt::CheckStateRole)})
                mix(seed, drawnKey(i.data(role)));
            mix(seed, selection && selection->isSelected(i) ? 5 : 7);
        }
    }
    return seed == 0 ? 1 : seed;
}

bool ServerTableView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::Paint)
        return QTableView::viewportEvent(event);
    const auto* paint = static_cast<QPaintEvent*>(event);
    const bool whole = (QRegion(viewport()->rect()) - paint->region()).isEmpty();
    const size_t now = fingerprint();
    if (m_inWindowPaint && whole && now == m_shown) {
        ++m_skipped;
        m_keptThisPaint = true;
        return true;   // the pixels in the window are these already
    }
    const bool done = QTableView::viewportEvent(event);
    if (m_inWindowPaint) {
        // Qt paints what it knows changed, so the window shows all that is now; after a scroll
        // only a whole paint is sure to have drawn everything.
        if (whole)
            m_scrolled = false;
        m_shown = m_scrolled ? 0 : now;
    } else if (now != m_shown) {
        m_shown = 0;   // drawn somewhere else (a grab), or not by a frame
    }
    return done;
}

void ServerTableView::paintEvent(QPaintEvent* event)
{
    QPainter(viewport()).fillRect(event->rect(), palette().brush(QPalette::Base));
    QTableView::paintEvent(event);
}
