#pragma once
#include <QTableWidget>

class QTableView;

// The matcher's grid: row 0 is the fixed heading row, column 0 the fixed name column; sorting
// moves whole rows below the heading, comparing texts that read as numbers as numbers.
//
// Row 0 is the table's own column header, so a screen reader reads the headings once, as headings,
// and the body rows as servers; grid row r > 0 is the table's row r - 1. Column 0 stays in view
// while the rest scrolls sideways: a small view of the same cells stands over it, and a heading of
// its own over the header's first section.
class MatchGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit MatchGrid(QWidget* parent = nullptr);
    void setShape(int rows, int cols);
    int rows() const { return rowCount() + 1; }   // with the heading row
    void setText(int row, int col, const QString& text);
    QString text(int row, int col) const;
    void setColumnWidthTwips(int col, int twips);
    QTableView* nameColumnView() const { return m_columnView; }
    QWidget* nameHeading() const { return m_corner; }
    // Ascending by `col`; rows with equal keys keep the order of `tieCol` (numbers).
    void sortRows(int col, int tieCol);
    // Orders two cell texts as the sort does.
    static bool lessThan(const QString& a, const QString& b);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void syncFrozen();
    QWidget* m_corner = nullptr;   // the name column's heading
    QTableView* m_columnView = nullptr;
};
