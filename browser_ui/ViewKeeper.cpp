/*
 * Carries the selection, the current server, the scroll position and the details pane across a
 * refresh. When rows are replaced, remember() notes them by address beforehand and keep() finds
 * them again afterwards, then once more for each batch that joins. Updates in place only need the
 * scroll position put back and the pane refilled. Row numbers held here are the model's, while the
 * table counts in sorted and filtered rows, so each crossing goes through the sort model.
 */
#include "ViewKeeper.h"
#include "browser/RefreshSession.h"
#include "ServerDetails.h"
#include "browser/ServerSortModel.h"
#include "browser/ServerTableModel.h"
#include "serverlist/ServerAddress.h"
#include <QItemSelection>
#include <QScrollBar>
#include <QTableView>

ViewKeeper::ViewKeeper(QTableView* table, ServerSortModel* sort, RefreshSession* session, ServerDetails* details)
    : QObject(table),
      m_table(table),
      m_sort(sort),
      m_model(session->rows()),
      m_session(session),
      m_details(details)
{
    // QTableView gets a new selection model with setModel(), so the table must already have its
    // model here, and must keep it.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_applyingView) {
                    // The player chose: what the last refresh kept in view no longer matters.
                    m_keepSelected.clear();
                    m_keepCurrent.clear();
                }
                if (!current.isValid()) {
                    m_details->clear();
                    return;
                }
                showCurrent(m_sort->mapToSource(current).row());
            });
    connect(session, &RefreshSession::detailsAnswered, this, [this](int row, const ProbeResult& fresh) {
        if (row < 0)
            m_details->stopAsking();
        else
            m_details->takeAnswer(fresh);
    });
    // A reset empties the selection model without currentRowChanged, so the pane has to be cleared
    // here, unless remember() has noted a current server to return to.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_keepingView)
            return;
        m_detailsRow = -1;
        m_details->clear();
    });
    // Servers a later source names are put back as they join.
    connect(session, &RefreshSession::aboutToReplaceRows, this, &ViewKeeper::remember);
    connect(session, &RefreshSession::rowsReplaced, this, [this] {
        m_keepingView = false;
        // Old row numbers mean nothing now. Cleared before keep(), which sets the new one if it
        // finds the server.
        m_detailsRow = -1;
        keep(0);
    });
    connect(session, &RefreshSession::rowsJoined, this, &ViewKeeper::keep);
    connect(session, &RefreshSession::aboutToUpdateRows, this, [this] {
        m_updateScroll = m_table->verticalScrollBar()->value();
        m_applyingView = true;
    });
    connect(session, &RefreshSession::rowsUpdated, this, [this](const QVector<int>& rows) {
        m_table->verticalScrollBar()->setValue(m_updateScroll);
        m_applyingView = false;
        if (rows.contains(m_detailsRow))
            m_details->showServer(m_model->row(m_detailsRow), m_details->asking());   // its new data
    });
}

// The early return matters to keep(): it sets m_detailsRow before it moves the current index. A
// server that went from row 12 to row 40 arrives here as 40, matches, and is neither shown anew
// nor asked again.
void ViewKeeper::showCurrent(int row)
{
    if (row == m_detailsRow)
        return;
    m_detailsRow = row;
    m_details->showServer(m_model->row(row), true);
    m_session->askDetails(row);
}

QList<int> ViewKeeper::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
        rows << m_sort->mapToSource(i).row();
    if (rows.isEmpty() && m_table->currentIndex().isValid())
        rows << m_sort->mapToSource(m_table->currentIndex()).row();
    // The selection comes in no useful order; callers get ascending model rows, not the order on
    // screen.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Has to run while the old rows are still in the model, since it reads their addresses.
void ViewKeeper::remember()
{
    m_keepSelected.clear();
    for (int r : selectedRows())
        m_keepSelected.insert(ServerAddress::endpointKey(m_model->row(r).addressText));
    const QModelIndex current = m_table->currentIndex();
    m_keepCurrent = current.isValid()
        ? ServerAddress::endpointKey(m_model->row(m_sort->mapToSource(current).row()).addressText)
        : QString();
    m_keepScroll = m_table->verticalScrollBar()->value();
    m_keepingView = !m_keepCurrent.isEmpty();
}

void ViewKeeper::keep(int firstRow)
{
    if (m_keepSelected.isEmpty() && m_keepCurrent.isEmpty())
        return;
    QItemSelection kept;
    int currentRow = -1;
    for (int r = firstRow; r < m_model->size(); ++r) {
        const QString key = ServerAddress::endpointKey(m_model->row(r).addressText);
        const QModelIndex shown = m_sort->mapFromSource(m_model->index(r, 0));
        // Hidden by the filter: it can't be selected, but its key stays noted for a later batch.
        if (!shown.isValid())
            continue;
        if (m_keepSelected.contains(key))
            kept.select(shown, shown);
        // With the same address listed twice, the first row becomes current, while every match is
        // selected.
        if (key == m_keepCurrent && currentRow < 0)
            currentRow = r;
    }
    m_applyingView = true;
    if (currentRow >= 0) {
        m_detailsRow = currentRow;   // the pane keeps its data; the new result refills it
        m_table->selectionModel()->setCurrentIndex(m_sort->mapFromSource(m_model->index(currentRow, 0)),
                                                   QItemSelectionModel::NoUpdate);
        // Found, so later batches leave the current row alone. m_keepSelected stays, as other
        // selected servers may still join.
        m_keepCurrent.clear();
    }
    if (!kept.isEmpty())
        m_table->selectionModel()->select(kept, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Last, because moving the current index can scroll the table.
    m_table->verticalScrollBar()->setValue(m_keepScroll);
    m_applyingView = false;
}
