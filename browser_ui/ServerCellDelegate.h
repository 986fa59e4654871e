#pragma once
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Paints the table's plain text cells from laid-out text kept between paints: a refresh repaints
// the same names and numbers many times a second, and laying each out anew was most of a paint.
// Cells with a decoration or a check box go the standard way.
class ServerCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Key {
        QString text;
        QString font;
        int width;
        Qt::TextElideMode elide;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.text, k.font, k.width, int(k.elide)); }
    const QStaticText& laidOut(const QString& text, const QFont& font, int width, Qt::TextElideMode elide) const;

    mutable QHash<Key, QStaticText> m_texts;
    mutable QFont m_lastFont;
    mutable QString m_lastFontKey;
};
