#pragma once

class QWidget;

namespace Iconize {
// Shows `window` above every other window, and keeps it there.
void SetTopmost(QWidget* window);
}
