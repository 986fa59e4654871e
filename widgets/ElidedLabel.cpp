/*
 * Draws a label's text on one line, cut at the right to the width available. Painting and elided()
 * both go through shown(), so the tip appears exactly when the drawn text is cut.
 */
#include "ElidedLabel.h"
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include "state/PlainTip.h"

namespace {
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
}

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    // Without this, a name containing markup could be rendered as rich text.
    setTextFormat(Qt::PlainText);
    // Ignored lets a layout shrink the label below its size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::sizeHint() const
{
    const QSize whole = QLabel::sizeHint();
    return {std::min(whole.width(), 80 * fontMetrics().averageCharWidth()), whole.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {8 * fontMetrics().averageCharWidth(), QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shown() const
{
    return fontMetrics().elidedText(oneLine(text()), Qt::ElideRight, contentsRect().width());
}

// Compared with the one-line form, since a line feed turned into a space is not a cut.
bool ElidedLabel::elided() const { return shown() != oneLine(text()); }

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shown(),
                          foregroundRole());
}

bool ElidedLabel::event(QEvent* event)
{
    // The whole text as the tip where it is cut, unless the label has a tip of its own.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (elided())
            QToolTip::showText(help->globalPos(), plainTip(oneLine(text())), this);
        else
            QToolTip::hideText();
        // Handled here either way, so QLabel does not process the event again.
        return true;
    }
    return QLabel::event(event);
}
