#pragma once
#include <QObject>
#include <QSet>
#include <QString>

class QTableView;
class RefreshSession;
class ServerDetails;
class ServerSortModel;
class ServerTableModel;

// What the player is looking at, through every refresh: the same servers selected (by address),
// the same place in the list, and the current server's details, which its new result refills.
class ViewKeeper : public QObject {
    Q_OBJECT
public:
    ViewKeeper(QTableView* table, ServerSortModel* sort, RefreshSession* session, ServerDetails* details);

    QList<int> selectedRows() const;   // model rows, the current one when none is selected
    int detailsRow() const { return m_detailsRow; }

private:
    void remember();
    void keep(int firstRow);
    void showCurrent(int row);

    QTableView* m_table;
    ServerSortModel* m_sort;
    ServerTableModel* m_model;
    RefreshSession* m_session;
    ServerDetails* m_details;
    int m_detailsRow = -1;          // the model row the details show
    bool m_keepingView = false;     // a refresh puts its rows in: the selection and details stay
    bool m_applyingView = false;    // the window itself moves the selection, not the player
    QSet<QString> m_keepSelected;   // what was selected before the refresh, by address
    QString m_keepCurrent;
    int m_keepScroll = 0;
    int m_updateScroll = 0;
};
