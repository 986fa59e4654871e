/*
 * Adds, reads and changes list lines by index, keeping one integer per line under Qt::UserRole. An
 * index without a line reads as 0 or an empty string, and writing to it does nothing.
 */
#include "ListBox.h"
#include <QListWidget>

namespace ListBox {

int addSorted(QListWidget* list, const QString& text)
{
    int lo = 0;
    int hi = list->count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // Equal lines move the search right: adding "b" to A, B, C goes from lo 0, hi 3 to lo 2,
        // then hi 2, and inserts at 2, after B.
        if (QString::compare(list->item(mid)->text(), text, Qt::CaseInsensitive) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    list->insertItem(lo, text);
    return lo;
}

int add(QListWidget* list, const QString& text)
{
    list->addItem(text);
    return list->count() - 1;
}

int itemData(const QListWidget* list, int index)
{
    const QListWidgetItem* item = list->item(index);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void setItemData(QListWidget* list, int index, int value)
{
    if (QListWidgetItem* item = list->item(index))
        item->setData(Qt::UserRole, value);
}

QString text(const QListWidget* list, int index)
{
    const QListWidgetItem* item = list->item(index);
    return item ? item->text() : QString();
}

void setText(QListWidget* list, int index, const QString& text)
{
    if (QListWidgetItem* item = list->item(index))
        item->setText(text);
}

void selectLast(QListWidget* list)
{
    if (list->count() > 0)
        list->setCurrentRow(list->count() - 1);
}

}
