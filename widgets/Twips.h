#pragma once

// Window positions and sizes were drawn in twips: 15 to a pixel at 96 dots per inch.
namespace Twips {
// The whole pixels (truncated), as the main window and the splash were laid out.
constexpr int toPixels(int twips) { return twips / 15; }
// The nearest pixel, as the launcher's sizes are given (its heights end on half pixels).
constexpr int toPixelsRounded(int twips) { return (twips + 7) / 15; }
}
