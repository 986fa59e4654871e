#pragma once
#include <QTableWidget>

class QTableView;

// The matcher's grid: row 0 is the fixed header row, column 0 the fixed name column; sorting
// moves whole rows below the header, comparing texts that read as numbers as numbers.
//
// Row 0 and column 0 stay in view while the rest scrolls: three small views of the same cells
// stand in the grid's margins (the header row, the name column, and their corner) and follow
// its scrolling; the grid itself hides that row and column.
class MatchGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit MatchGrid(QWidget* parent = nullptr);
    void setShape(int rows, int cols);
    void setText(int row, int col, const QString& text);
    QString text(int row, int col) const;
    void setColumnWidthTwips(int col, int twips);
    QTableView* headerRowView() const { return m_rowView; }
    QTableView* nameColumnView() const { return m_columnView; }
    // Ascending by `col`; rows with equal keys keep the order of `tieCol` (numbers).
    void sortRows(int col, int tieCol);
    // Orders two cell texts as the sort does.
    static bool lessThan(const QString& a, const QString& b);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    QTableView* frozenView();
    void syncFrozen();
    QTableView* m_corner = nullptr;
    QTableView* m_rowView = nullptr;
    QTableView* m_columnView = nullptr;
};
