/*
 * Lays advice and two buttons over the viewport of an empty table; their clicks are for the owner
 * to connect. The owner passes the result of the last refresh to setOutcome and lets showFor
 * decide whether the hint is seen. Not being a child of the viewport, the hint watches the
 * viewport's events and follows its place and size itself.
 */
#include "EmptyHint.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString Advice = QStringLiteral(
    "Paste the address of a server list (a web page with one server per line), or turn on the master servers, "
    "which know the servers on the internet. Then press F5 to refresh.");
}

EmptyHint::EmptyHint(QWidget* viewport, QWidget* box)
    : QWidget(box),
      pasteList(new QPushButton(QStringLiteral("Paste a list address"))),
      useMasters(new QPushButton(QStringLiteral("Use master servers"))),
      text(new QLabel),
      m_viewport(viewport)
{
    setObjectName(QStringLiteral("emptyHint"));
    pasteList->setObjectName(QStringLiteral("hintPasteList"));
    useMasters->setObjectName(QStringLiteral("hintUseMasters"));
    text->setObjectName(QStringLiteral("hintText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    setOutcome(QString());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pasteList);
    buttons->addWidget(useMasters);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    // One part of the spare height goes above and two below: with 300 pixels to spare, the text
    // starts about 100 down.
    layout->addStretch(1);
    layout->addWidget(text);
    layout->addLayout(buttons);
    layout->addStretch(2);
    viewport->installEventFilter(this);
    place();
    // Hidden explicitly, or the hint would appear together with its parent before showFor was
    // asked.
    hide();
}

void EmptyHint::setOutcome(const QString& outcome)
{
    text->setText(outcome.isEmpty() ? QStringLiteral("No servers yet. ") + Advice
                                    : QStringLiteral("No servers came: ") + outcome + QStringLiteral("\n\n") + Advice);
    text->setAccessibleName(text->text());
}

void EmptyHint::showFor(bool empty, bool busy)
{
    setVisible(empty && !busy);
    if (isVisible())
        raise();
}

bool EmptyHint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QWidget::eventFilter(watched, event);
}

void EmptyHint::place()
{
    // Over the table's rows, below its header.
    const QPoint at = m_viewport->mapTo(parentWidget(), QPoint(0, 0));
    // At most 520 wide, else 10 free on each side: a viewport of 800 gives 520 at offset 140, one
    // of 300 gives 280 at offset 10. Below 20 this is negative, and the next line raises it to 0.
    const int width = std::min(m_viewport->width() - 20, 520);
    setGeometry(at.x() + (m_viewport->width() - width) / 2, at.y(), std::max(width, 0), m_viewport->height());
}
