/*
 * Draws one-line table cells from a cache of laid-out, already elided text and leaves the other
 * cells to QStyledItemDelegate. paint() has the style draw the background and the focus frame,
 * then gets the text from laidOut() and places it by the cell's alignment. The cache is filled
 * from const paint calls, hence its mutable members; it has no lock, so painting must stay on one
 * thread.
 */
#include "ServerCellDelegate.h"
#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {
// Every cell of a big window several times over; past it the cache starts again, so names sent
// by strangers never pile up.
constexpr qsizetype MaxTexts = 4096;
}

// The reference points into m_texts, so use it before the next call, which may clear or rehash the
// table.
const QStaticText& ServerCellDelegate::laidOut(const QString& text, const QFont& font, int width,
                                               Qt::TextElideMode elide) const
{
    if (font != m_lastFont) {   // a cell's font rarely differs from the one before, and its key is dear
        m_lastFont = font;
        m_lastFontKey = font.key();
    }
    // The kept text is already cut to fit, so width and elide mode belong to the key: one name in
    // a column of 80 and then 120 pixels makes two entries.
    Key key{text, m_lastFontKey, width, elide};
    if (const auto it = m_texts.constFind(key); it != m_texts.cend())
        return *it;
    if (m_texts.size() >= MaxTexts)
        m_texts.clear();
    QStaticText laid(QFontMetrics(font).elidedText(text, elide, width));
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), font);
    return *m_texts.insert(key, laid);
}

void ServerCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)
        || opt.text.contains(QLatin1Char('\n'))) {
        // The base class fills in its own copy, so it gets the untouched `option`.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Background, selection and focus as the style draws them; the text on top as it would.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (opt.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    const QString& text = opt.text;
    if (text.isEmpty())
        return;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
    if (area.width() <= 0)
        return;
    const QStaticText& laid = laidOut(text, opt.font, area.width(), opt.textElideMode);
    const QSizeF size = laid.size();
    const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
    qreal x = area.left();
    // QRect::right() is left + width - 1, hence the + 1. With left 10, width 100 and text 30 wide,
    // right-aligned text starts at 110 - 30 = 80 and centred text at 10 + 35 = 45.
    if (align & Qt::AlignRight)
        x = area.right() + 1 - size.width();
    else if (align & Qt::AlignHCenter)
        x = area.left() + (area.width() - size.width()) / 2;
    qreal y = area.top() + (area.height() - size.height()) / 2;
    if (align & Qt::AlignTop)
        y = area.top();
    else if (align & Qt::AlignBottom)
        y = area.bottom() + 1 - size.height();
    // The view paints its cells with one painter, so the clip, font and pen must not leak into the
    // next.
    painter->save();
    painter->setClipRect(area);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawStaticText(QPointF(x, y), laid);
    painter->restore();
}
