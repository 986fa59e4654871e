#pragma once
#include "MatchFactor.h"
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;
class IntervalTimer;

// What the matcher's probing run reads and writes of its window, as the refresh works through
// the main window's controls: the named controls, the run's two flags, and the grid steps the
// window performs (it alone writes the grid's cells).
struct MatchControls {
    QWidget* window = nullptr;
    QPushButton* cmdPing = nullptr;   // "Ping"
    QPushButton* cmdSort = nullptr;   // "Sort/Match"
    QPushButton* cmdSave = nullptr;   // "Save"
    QGroupBox* fraCalcs = nullptr;    // "Calcs"
    QLabel* lblStatus = nullptr;      // "Pinging", "Counting Hops"
    QLabel* Image1 = nullptr;         // the run's pictures: dish, server, two waves
    QLabel* Image2 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Image4 = nullptr;
    IntervalTimer* Timer1 = nullptr;   // seconds while hops are counted
    IntervalTimer* Timer2 = nullptr;   // the waves' animation
    bool* running = nullptr;           // the window's MatchRunning
    bool* cancel = nullptr;            // the window's MatchCancel ("Cancel" or the close box)

    std::function<void(bool sizes)> layoutGrid;
    std::function<void(MatchFactor::Mode)> fillGrid;
    std::function<void()> hideIndexColumn;
    std::function<void()> restoreServerOrder;
    // A server's cell of the player being measured.
    std::function<void(int server, const QString& text)> setRunCell;
};
