#pragma once
#include <QPointer>
#include <QTimer>
#include <QWidget>

// While a run adds a line per server, the window is painted at most every `intervalMs` instead of
// at every pass of the run's waits: painting each line cost several times the probing itself.
// What the run shows is the same; it reaches the screen in frames of at most that interval.
class PaintThrottle {
public:
    explicit PaintThrottle(QWidget* widget, int intervalMs = 40);
    ~PaintThrottle();
    PaintThrottle(const PaintThrottle&) = delete;
    PaintThrottle& operator=(const PaintThrottle&) = delete;

private:
    QPointer<QWidget> m_widget;
    QTimer m_frame;
};
