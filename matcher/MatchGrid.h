#pragma once
#include <QTableWidget>

// The matcher's grid: row 0 is the fixed header row, column 0 the fixed name column; sorting
// moves whole rows below the header, comparing texts that read as numbers as numbers.
class MatchGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit MatchGrid(QWidget* parent = nullptr);
    void setShape(int rows, int cols);
    void setText(int row, int col, const QString& text);
    QString text(int row, int col) const;
    void setColumnWidthTwips(int col, int twips);
    // Ascending by `col`; rows with equal keys keep the order of `tieCol` (numbers).
    void sortRows(int col, int tieCol);
    // Orders two cell texts as the sort does.
    static bool lessThan(const QString& a, const QString& b);
};
