#pragma once

class QWidget;

namespace ScreenFit {
// A window never larger than its screen's free area, and wholly on it (a smaller screen than last
// time too). Again once shown: only then is its frame known.
void fit(QWidget* window);
}
