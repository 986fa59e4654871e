#include "MatchGrid.h"
#include <QHeaderView>
#include <algorithm>
#include <optional>

namespace {
std::optional<double> asNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);   // ".500" and "12." read as numbers too
    if (ok)
        return v;
    return std::nullopt;
}
}

MatchGrid::MatchGrid(QWidget* parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(18);
}

void MatchGrid::setShape(int rows, int cols)
{
    setRowCount(rows);
    setColumnCount(cols);
}

void MatchGrid::setText(int row, int col, const QString& text)
{
    QTableWidgetItem* it = item(row, col);
    if (!it) {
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
}

QString MatchGrid::text(int row, int col) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void MatchGrid::setColumnWidthTwips(int col, int twips)
{
    setColumnWidth(col, twips / 15);
    setColumnHidden(col, twips == 0);
}

bool MatchGrid::lessThan(const QString& a, const QString& b)
{
    const auto x = asNumber(a);
    const auto y = asNumber(b);
    if (x && y)
        return *x < *y;
    if (x != y)
        return x.has_value();   // numbers before texts
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

void MatchGrid::sortRows(int col, int tieCol)
{
    const int rows = rowCount();
    const int cols = columnCount();
    if (rows <= 2 || col < 0 || col >= cols || tieCol < 0 || tieCol >= cols)
        return;
    std::vector<std::vector<QTableWidgetItem*>> taken(static_cast<size_t>(rows - 1));
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            taken[r - 1].push_back(takeItem(r, c));
    auto key = [](const std::vector<QTableWidgetItem*>& row, int c) { return row[c] ? row[c]->text() : QString(); };
    std::stable_sort(taken.begin(), taken.end(), [&](const auto& a, const auto& b) {
        const QString ka = key(a, col), kb = key(b, col);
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
