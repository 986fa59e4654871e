/*
 * Lays a text and two buttons over the table's viewport and keeps them fitted to it. The
 * constructor builds the parts, watches the viewport for resizes and starts hidden; showFor then
 * decides when the hint is seen. The buttons are not connected to anything here, so whoever
 * creates the hint has to do it.
 */
#include "EmptyHint.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EmptyHint::EmptyHint(QWidget* viewport)
    : QWidget(viewport),
      pasteList(new QPushButton(QStringLiteral("Paste a list address"))),
      useMasters(new QPushButton(QStringLiteral("Use master servers"))),
      text(new QLabel)
{
    setObjectName(QStringLiteral("emptyHint"));
    pasteList->setObjectName(QStringLiteral("hintPasteList"));
    useMasters->setObjectName(QStringLiteral("hintUseMasters"));
    text->setObjectName(QStringLiteral("hintText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setText(QStringLiteral("No servers yet. Paste the address of a server list (a web page with one server "
                                 "per line), or turn on the master servers, which know the servers on the "
                                 "internet. Then press F5 to refresh."));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pasteList);
    buttons->addWidget(useMasters);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(text);
    layout->addLayout(buttons);
    // Twice the stretch of the top, so the content sits above the middle.
    layout->addStretch(2);
    // The hint is a plain child outside any layout, so it learns of a new viewport size only
    // through this filter.
    viewport->installEventFilter(this);
    place();
    hide();
}

void EmptyHint::showFor(bool empty, bool busy)
{
    setVisible(empty && !busy);
    if (isVisible())
        raise();
}

bool EmptyHint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void EmptyHint::place()
{
    const QWidget* viewport = parentWidget();
    // At most 520 wide, with 10 pixels free on both sides when narrower: a viewport of 800 gives x
    // = 140, one of 300 gives width 280 at x = 10.
    const int width = std::min(viewport->width() - 20, 520);
    setGeometry((viewport->width() - width) / 2, 0, std::max(width, 0), viewport->height());
}
