/*
 * Shows a table whose first row and first column stay in place while the rest scrolls. Three extra
 * table views share the grid's model, so a text set once appears in all of them; only sizes,
 * hidden sections and scroll positions have to be copied, which is mostly syncFrozen's work after
 * a change of shape, width or geometry. Cells keep their padded text, and the delegate trims it
 * for drawing. sortRows moves the cell items themselves, so whatever belongs to a cell goes along
 * with its row.
 */
#include "MatchGrid.h"
#include "state/PlainTip.h"
#include "MatchFactor.h"
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <optional>

namespace {
// Fixed-width fields are padded with spaces ("Server 1      ...      version:3.20 "): drawn
// without the padding, so a padded name is not cut with an ellipsis. The stored text keeps it.
QString unpadded(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // A space is kept only after a character that is not a space, so leading ones vanish and each
    // inner run shrinks to one. One space can still be left at the end, which the loop below
    // removes: "Server 1   version:3.20 " becomes "Server 1 version:3.20".
    for (qsizetype k = 0; k < text.size(); ++k)
        if (text[k] != QLatin1Char(' ') || (k > 0 && text[k - 1] != QLatin1Char(' ')))
            out += text[k];
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

class UnpaddedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        return unpadded(QStyledItemDelegate::displayText(value, locale));
    }
};
}

MatchGrid::MatchGrid(QWidget* parent)
    : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(18);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new UnpaddedDelegate(this));
    m_corner = frozenView();
    m_rowView = frozenView();
    m_columnView = frozenView();
    m_rowView->setObjectName(QStringLiteral("headerRow"));
    m_rowView->setWordWrap(true);   // "Match Factor" over two lines fits a player's column
    m_columnView->setObjectName(QStringLiteral("nameColumn"));
    // The scroll bars are tied both ways without an endless loop, since valueChanged comes only
    // when the value really changes.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_rowView->horizontalScrollBar(), &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_columnView->verticalScrollBar(), &QScrollBar::setValue);
    // A wheel turned over a frozen view scrolls the grid with it.
    connect(m_rowView->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(), &QScrollBar::setValue);
    connect(m_columnView->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        for (QTableView* v : {m_corner, m_rowView, m_columnView})
            v->setColumnWidth(col, size);
        syncFrozen();
    });
}

QTableView* MatchGrid::frozenView()
{
    // A child of the grid and not of its viewport, so scrolling the contents does not carry the
    // view away.
    auto* v = new QTableView(this);
    v->setModel(model());
    v->setItemDelegate(new UnpaddedDelegate(v));
    v->setFocusPolicy(Qt::NoFocus);
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->horizontalHeader()->hide();
    v->verticalHeader()->hide();
    // Must match the grid's own default height: syncFrozen copies only the height of row 0, and
    // the name column would drift from its rows.
    v->verticalHeader()->setDefaultSectionSize(18);
    v->setFrameShape(QFrame::NoFrame);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setWordWrap(false);
    v->setShowGrid(showGrid());
    return v;
}

void MatchGrid::syncFrozen()
{
    const int rows = rowCount();
    const int cols = columnCount();
    if (rows == 0 || cols == 0) {
        for (QTableView* v : {m_corner, m_rowView, m_columnView})
            v->hide();
        return;
    }
    // Each view holds the same cells and lies over the grid's own header row, name column or
    // their corner; the grid scrolls beneath them.
    for (int r = 0; r < rows; ++r) {
        m_rowView->setRowHidden(r, r != 0);
        m_corner->setRowHidden(r, r != 0);
    }
    for (QTableView* v : {m_corner, m_rowView, m_columnView})
        v->setRowHeight(0, rowHeight(0));
    for (int c = 0; c < cols; ++c) {
        m_rowView->setColumnHidden(c, isColumnHidden(c));
        m_columnView->setColumnHidden(c, c != 0);
        m_corner->setColumnHidden(c, c != 0);
        // A hidden column reports the width 0, so only visible ones are copied.
        if (!isColumnHidden(c))
            m_rowView->setColumnWidth(c, columnWidth(c));
    }
    m_columnView->setColumnWidth(0, columnWidth(0));
    m_corner->setColumnWidth(0, columnWidth(0));
    // The views and the viewport are children of the same grid, so this rectangle fits them as it
    // is. The limits below keep a large heading row or name column from covering the scroll bars.
    const QRect vp = viewport()->geometry();
    const int top = std::min(rowHeight(0), vp.height());
    const int left = isColumnHidden(0) ? 0 : std::min(columnWidth(0), vp.width());
    m_rowView->setGeometry(vp.left(), vp.top(), vp.width(), top);
    m_columnView->setGeometry(vp.left(), vp.top(), left, vp.height());
    m_corner->setGeometry(vp.left(), vp.top(), left, top);
    m_rowView->setVisible(top > 0);
    m_columnView->setVisible(left > 0);
    m_corner->setVisible(top > 0 && left > 0);
    // The row and column views overlap at the top left; the corner has to lie above both, as they
    // show other cells there once they have scrolled.
    m_corner->raise();
    m_rowView->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    m_columnView->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void MatchGrid::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    syncFrozen();
}

void MatchGrid::updateGeometries()
{
    QTableWidget::updateGeometries();
    // Qt can call this during construction, before the views exist.
    if (m_rowView)
        syncFrozen();
}

void MatchGrid::setShape(int rows, int cols)
{
    setRowCount(rows);
    setColumnCount(cols);
    // Two lines of heading text plus 4 pixels: a line spacing of 15 gives 34.
    if (rows > 0)
        setRowHeight(0, 2 * fontMetrics().lineSpacing() + 4);
    syncFrozen();
}

void MatchGrid::setText(int row, int col, const QString& text)
{
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        // Flags and look are set once, when the cell is first filled. They stay right after a
        // sort, which leaves row 0 alone and keeps each item in its column.
        it = new QTableWidgetItem;
        if (row == 0 || col == 0) {
            // The fixed row and column look like headings and cannot be selected.
            it->setFlags(Qt::ItemIsEnabled);
            it->setBackground(palette().button());
            if (row == 0) {
                QFont f = font();
                f.setBold(true);
                it->setFont(f);
            }
        }
        setItem(row, col, it);
    }
    it->setText(text);
    if (row == 0 || col == 0)
        it->setToolTip(plainTip(unpadded(text)));   // a heading or name wider than its column, whole
    if (row == 0) {
        // The heading row is drawn as a row of the grid; assistive technology reads the real
        // column headings, kept hidden.
        auto* heading = horizontalHeaderItem(col);
        if (!heading) {
            heading = new QTableWidgetItem;
            setHorizontalHeaderItem(col, heading);
        }
        heading->setText(unpadded(text));
    }
}

QString MatchGrid::text(int row, int col) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void MatchGrid::setColumnWidthTwips(int col, int twips)
{
    // Fifteen twips count as one pixel: 795 gives 53. A width of 0 hides the column but leaves its
    // texts, so it can still serve as a sort key.
    setColumnWidth(col, twips / 15);
    setColumnHidden(col, twips == 0);
    syncFrozen();
}

bool MatchGrid::lessThan(const QString& a, const QString& b) { return MatchFactor::cellLess(a, b); }

void MatchGrid::sortRows(int col, int tieCol)
{
    const int rows = rowCount();
    const int cols = columnCount();
    if (rows <= 2 || col < 0 || col >= cols || tieCol < 0 || tieCol >= cols)
        return;
    std::vector<std::vector<QTableWidgetItem*>> taken(static_cast<size_t>(rows - 1));
    // takeItem hands the items over without deleting them, and the grid does not own them again
    // until setItem below. A cell never filled comes as null.
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            taken[r - 1].push_back(takeItem(r, c));
    auto key = [](const std::vector<QTableWidgetItem*>& row, int c) { return row[c] ? row[c]->text() : QString(); };
    std::stable_sort(taken.begin(), taken.end(), [&](const auto& a, const auto& b) {
        const QString ka = key(a, col), kb = key(b, col);
        // Keys are equal when neither is less, so "5." and "5.000" tie and the second column
        // decides.
        if (lessThan(ka, kb))
            return true;
        if (lessThan(kb, ka))
            return false;
        return lessThan(key(a, tieCol), key(b, tieCol));
    });
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            setItem(r, c, taken[r - 1][c]);
}
