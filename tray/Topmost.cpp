/*
 * Sets the stay-on-top flag, then calls show(), because changing a flag hides the widget.
 */
#include "Topmost.h"
#include <QWidget>

namespace Iconize {

void SetTopmost(QWidget* window)
{
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
    window->raise();
}

}
