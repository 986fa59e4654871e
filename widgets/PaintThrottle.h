#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// While a run adds a line per server, the window is painted at most every `intervalMs` instead of
// at every pass of the run's waits: painting each line cost several times the probing itself.
// The window's paint requests are held back and the one pending goes out at the next frame, so
// what changed meanwhile is painted together, and a frame in which nothing changed paints nothing.
class PaintThrottle : public QObject {
public:
    explicit PaintThrottle(QWidget* widget, int intervalMs = 40);
    ~PaintThrottle() override;

    // True while a throttle holds back the painting of `widget`'s window.
    static bool framing(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void frame();
    QPointer<QWidget> m_window;
    QTimer m_frame;
    bool m_pending = false;
    bool m_releasing = false;
};
