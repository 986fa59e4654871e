/*
 * Shows a table whose headings and first column stay in view, and whose rows are sorted as wholes.
 * Callers count rows from the heading down, so setText and text translate between that numbering
 * and the table's. A second view of the same model covers the first column, with a painted heading
 * above it; syncFrozen puts both in place after changes of shape, width or layout. Padded texts
 * stay stored as given and lose their padding only for display, so text() hands back what setText
 * received.
 */
#include "MatchGrid.h"
#include "state/PlainTip.h"
#include "MatchFactor.h"
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <optional>

namespace {
// Fixed-width fields are padded with spaces ("Server 1      ...      version:3.20 "): drawn
// without the padding, so a padded name is not cut with an ellipsis. The stored text keeps it.
QString unpadded(const QString& text)
{
    // A space is kept only when the character before it is not a space, so each run shrinks to
    // one, and the loop at the end removes a trailing one. "Server 1   version:3.20 " becomes
    // "Server 1 version:3.20"; a text of spaces alone becomes empty.
    QString out;
    out.reserve(text.size());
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
    // Changes only what is drawn. The item's text is untouched, so sortRows and text() still work
    // on the padded form.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        return unpadded(QStyledItemDelegate::displayText(value, locale));
    }
};
}

// The heading over the name column while the grid scrolls sideways, drawn as the header draws it.
class NameHeading : public QWidget {
public:
    explicit NameHeading(QHeaderView* header, QWidget* parent)
        : QWidget(parent),
          m_header(header)
    {
        // Mouse events go to the header underneath, as if this widget were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionHeader option;
        option.initFrom(m_header);
        option.rect = rect();
        option.section = 0;
        option.position = QStyleOptionHeader::Beginning;
        option.text = m_header->model()->headerData(0, Qt::Horizontal).toString();
        option.textAlignment = m_header->defaultAlignment();
        // The heading item's own font, which setText makes bold, so the copy matches the section
        // it covers. Text and font are read at each paint; a changed heading needs only an
        // update().
        p.setFont(m_header->model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>());
        style()->drawControl(QStyle::CE_Header, &option, &p, m_header);
    }

private:
    QHeaderView* m_header;
};

MatchGrid::MatchGrid(QWidget* parent)
    : QTableWidget(parent)
{
    verticalHeader()->hide();
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    // "Match Factor" over two lines fits a player's column.
    header->setDefaultAlignment(Qt::Alignment(int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextWordWrap));
    header->setFixedHeight(2 * fontMetrics().lineSpacing() + 4);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(18);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new UnpaddedDelegate(this));
    m_columnView = new QTableView(this);
    m_columnView->setObjectName(QStringLiteral("nameColumn"));
    // Both views share one model, so a text set through the grid appears in each without copying.
    m_columnView->setModel(model());
    m_columnView->setItemDelegate(new UnpaddedDelegate(m_columnView));
    m_columnView->setFocusPolicy(Qt::NoFocus);
    m_columnView->setSelectionMode(QAbstractItemView::NoSelection);
    m_columnView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_columnView->horizontalHeader()->hide();
    m_columnView->verticalHeader()->hide();
    // Must equal the grid's row height set above. With both views scrolling by pixel, equal scroll
    // values then show equal rows; with another height the names would drift away from their
    // servers.
    m_columnView->verticalHeader()->setDefaultSectionSize(18);
    m_columnView->setFrameShape(QFrame::NoFrame);
    m_columnView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_columnView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_columnView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_columnView->setWordWrap(false);
    m_columnView->setShowGrid(showGrid());
    m_corner = new NameHeading(header, this);
    // This link and the next form a ring that ends by itself, since a scroll bar emits
    // valueChanged only when its value really changes.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_columnView->verticalScrollBar(), &QScrollBar::setValue);
    // A wheel turned over the names scrolls the grid with them.
    connect(m_columnView->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(header, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        m_columnView->setColumnWidth(col, size);
        syncFrozen();
    });
}

void MatchGrid::syncFrozen()
{
    const int cols = columnCount();
    if (cols == 0) {
        m_columnView->hide();
        m_corner->hide();
        return;
    }
    // Repeated on each call, because columns added since the last one start out visible in the
    // second view.
    for (int c = 0; c < cols; ++c)
        m_columnView->setColumnHidden(c, c != 0);
    m_columnView->setColumnWidth(0, columnWidth(0));
    const QRect vp = viewport()->geometry();
    const QRect head = horizontalHeader()->geometry();
    // A hidden name column gives 0, which hides both overlays below. A column wider than the
    // viewport is cut to it: 300 pixels in a viewport of 200 gives 200, so the overlay stays off
    // the scroll bar.
    const int left = isColumnHidden(0) ? 0 : std::min(columnWidth(0), vp.width());
    m_columnView->setGeometry(vp.left(), vp.top(), left, vp.height());
    m_corner->setGeometry(head.left(), head.top(), left, head.height());
    m_columnView->setVisible(left > 0 && rowCount() > 0);
    m_corner->setVisible(left > 0 && horizontalHeader()->isVisible());
    m_corner->raise();
    m_corner->update();
    // Comes after the new geometry, since another height can change the scroll range and with it
    // the value.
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
    // Setting the scroll modes in the constructor already leads here, before the second view
    // exists.
    if (m_columnView)
        syncFrozen();
}

void MatchGrid::setShape(int rows, int cols)
{
    // `rows` includes the heading: 9 gives 8 table rows, and 0 gives none instead of -1.
    setRowCount(std::max(0, rows - 1));
    setColumnCount(cols);
    for (int c = 0; c < cols; ++c)
        if (!horizontalHeaderItem(c))
            setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));   // not Qt's numbers
    syncFrozen();
}

void MatchGrid::setText(int row, int col, const QString& text)
{
    if (row == 0) {
        QTableWidgetItem* heading = horizontalHeaderItem(col);
        if (!heading) {
            heading = new QTableWidgetItem;
            QFont f = font();
            f.setBold(true);
            heading->setFont(f);
            setHorizontalHeaderItem(col, heading);
        } else if (!heading->font().bold()) {
            // Blank headings made by setShape arrive here without the bold font.
            QFont f = font();
            f.setBold(true);
            heading->setFont(f);
        }
        heading->setData(Qt::UserRole, text);   // as given, padding and all
        heading->setText(unpadded(text));
        heading->setToolTip(plainTip(unpadded(text)));   // a heading wider than its column, whole
        if (col == 0)
            m_corner->update();
        return;
    }
    // Grid row 3 is table row 2. Cells are created on first use, so a cell never written has no
    // item and text() reads it as empty.
    QTableWidgetItem* it = item(row - 1, col);
    if (!it) {
        it = new QTableWidgetItem;
        if (col == 0) {
            // The fixed column looks like headings and cannot be selected.
            it->setFlags(Qt::ItemIsEnabled);
            it->setBackground(palette().button());
        }
        setItem(row - 1, col, it);
    }
    it->setText(text);
    if (col == 0)
        it->setToolTip(plainTip(unpadded(text)));   // a name wider than its column, whole
}

QString MatchGrid::text(int row, int col) const
{
    if (row == 0) {
        const QTableWidgetItem* heading = horizontalHeaderItem(col);
        return heading ? heading->data(Qt::UserRole).toString() : QString();
    }
    const QTableWidgetItem* it = item(row - 1, col);
    return it ? it->text() : QString();
}

void MatchGrid::setColumnWidthTwips(int col, int twips)
{
    // 15 twips make one pixel, so 795 gives 53. A width of 0 hides the column instead of leaving
    // it at no width.
    setColumnWidth(col, twips / 15);
    setColumnHidden(col, twips == 0);
    syncFrozen();
}

bool MatchGrid::lessThan(const QString& a, const QString& b) { return MatchFactor::cellLess(a, b); }

void MatchGrid::sortRows(int col, int tieCol)
{
    const int rows = rowCount();
    const int cols = columnCount();
    if (rows <= 1 || col < 0 || col >= cols || tieCol < 0 || tieCol >= cols)
        return;
    // The items are taken out of the table, not copied: takeItem passes ownership to this
    // function, so between here and the last loop nothing may return early, or the cells would be
    // lost.
    std::vector<std::vector<QTableWidgetItem*>> taken(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            taken[r].push_back(takeItem(r, c));
    auto key = [](const std::vector<QTableWidgetItem*>& row, int c) { return row[c] ? row[c]->text() : QString(); };
    // Two keys are equal when neither is less than the other, and then `tieCol` decides. With keys
    // 2.5 and 2.5 and ties 3 and 1, the row with 1 comes first. Rows equal in both keep their
    // present order, as the sort is stable.
    std::stable_sort(taken.begin(), taken.end(), [&](const auto& a, const auto& b) {
        const QString ka = key(a, col), kb = key(b, col);
        if (lessThan(ka, kb))
            return true;
        if (lessThan(kb, ka))
            return false;
        return lessThan(key(a, tieCol), key(b, tieCol));
    });
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            setItem(r, c, taken[r][c]);
}
