#pragma once
#include "ServerTableModel.h"
#include <QAbstractProxyModel>
#include <QElapsedTimer>
#include <limits>
#include <vector>

// Sorting and hiding: numeric columns by number, rows without a server always last whichever
// way the sort goes, and hidden while "Hide down" is on. It keeps its own order of all rows and
// each row's key for the sort column, made when the row changes; rows that changed are merged
// into that order, so a table of a hundred thousand settles in milliseconds. (A generic sorting
// proxy sorted the whole table again each time: 30 to 50 ms at that size.)
class ServerSortModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit ServerSortModel(QObject* parent = nullptr);
    void setSourceModel(QAbstractItemModel* model) override;   // a ServerTableModel
    void setHideDown(bool hide);                               // these two keep the rows shown in the chosen order
    bool hideDown() const { return m_hideDown; }

    // What the player narrows the table to; none of it drops a row from the model.
    struct Filter {
        QString text;   // in the name, map, address, game or a player's name
        bool hideEmpty = false;
        bool hideFull = false;
        bool hideLocked = false;   // servers that ask a password to join
        bool buddiesOnly = false;
        QStringList buddies;   // for buddiesOnly
        int maxPingMs = 0;     // 0: any ping
        bool operator==(const Filter&) const = default;
    };
    void setFilter(const Filter& filter);
    const Filter& filter() const { return m_filter; }
    // Whether a server passes the filter (down rows are the "Hide down" box's). "country:de,fr" in
    // the text keeps the servers in those countries (`countryCode`, "DE").
    static bool passes(const ProbeResult& r, const Filter& f, const QString& countryCode = {});

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_column; }
    Qt::SortOrder sortOrder() const { return m_order; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override { return !parent.isValid() && !m_shown.empty(); }
    QModelIndex sibling(int row, int column, const QModelIndex& at) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;

private:
    bool accepts(int sourceRow) const;
    void makeKey(int sourceRow);
    bool before(int a, int b) const;   // source row a is shown above b
    void sizeKeys(size_t rows);        // room for this many rows' keys, of the sort column's kind
    void makeKeys();                   // every row's key afresh
    void rebuild();                    // every key and the whole order afresh
    std::vector<int> sortedAccepted() const;
    void sourceChanged(int first, int last, int firstColumn, int lastColumn);
    void rowsCameIn(int first, int last);
    void settleSoon();   // at once while that is cheap, else after a while
    void settle();       // the changed rows placed, the rows shown told to the views as one new layout
    void show(std::vector<int> shown);
    void refilter();
    void placeShown();

    const ServerTableModel* m_rows = nullptr;
    bool m_hideDown = false;
    Filter m_filter;
    int m_column = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    // By source row: its key for the sort column (a number, or text or bytes where the column
    // has no number), and its flags. Kept small: a hundred thousand rows are a browser's cap.
    std::vector<qint64> m_numbers;
    std::vector<QString> m_texts;
    std::vector<QByteArray> m_bytes;
    enum Flag : quint8 { Down = 1, Accepted = 2, Changed = 4 };
    std::vector<quint8> m_flags;
    bool has(int row, Flag f) const { return m_flags[size_t(row)] & f; }
    std::vector<int> m_shown;     // the accepted rows in the sort's order, those come since at the end
    std::vector<int> m_placeOf;   // source row to shown row, or -1
    std::vector<int> m_changed;   // source rows to place again at the next settle
    int m_known = 0;              // rows before these were placed by the sort
    class QTimer* m_settle;
    QElapsedTimer m_settled;
    qint64 m_settleCostUs = 0;
};
