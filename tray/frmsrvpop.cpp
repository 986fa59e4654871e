#include "frmsrvpop.h"
#include "widgets/UiFonts.h"
#include <QPlainTextEdit>

frmsrvpop::frmsrvpop(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmsrvpop"));
    setAttribute(Qt::WA_DeleteOnClose);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFont(UiFonts::ui());
    Text1->move(0, 0);
    resize(153, 97);
}

void frmsrvpop::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The outer size less the title bar and borders: that is the client area, whether or not the
    // window has its frame yet (before it has one, the outer size is the client size).
    Text1->resize(size());
}
