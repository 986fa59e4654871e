#pragma once

class QWidget;

namespace ScreenFit {
// A window never larger than its screen's free area, and wholly on it (a smaller screen than last
// time too).
void fit(QWidget* window);
// fit() now, and again whenever the window's frame changes (the window manager adds its title
// bar only after the window is shown) or it moves to another screen.
void keepOnScreen(QWidget* window);
}
