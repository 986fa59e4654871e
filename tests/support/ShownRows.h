#pragma once
#include "browser/ServerTableModel.h"
#include <QTableView>

// The row of a browser table, as shown, whose address column reads `address`; -1 when none.
inline int shownRow(const QTableView* table, const QString& address)
{
    const QAbstractItemModel* m = table->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, ServerTableModel::Address).data().toString() == address)
            return r;
    return -1;
}
