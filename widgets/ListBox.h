#pragma once
#include <QString>

class QListWidget;

// List boxes with one number of item data per line, as every list of the program uses them.
namespace ListBox {
// Inserts into a list kept in ascending order, ignoring case; equal lines keep their arrival order.
int addSorted(QListWidget* list, const QString& text);
int add(QListWidget* list, const QString& text);   // appends; returns the new index
int itemData(const QListWidget* list, int index);
void setItemData(QListWidget* list, int index, int value);
QString text(const QListWidget* list, int index);
void setText(QListWidget* list, int index, const QString& text);
void selectLast(QListWidget* list);
}
