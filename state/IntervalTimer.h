#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

// A timer driven by its interval: 0 stops it, any other value (re)starts it.
class IntervalTimer : public QObject {
    Q_OBJECT
public:
    explicit IntervalTimer(QObject* parent = nullptr);
    void setInterval(int ms);
    int interval() const { return m_interval; }
    std::function<void()> onTick;

private:
    QTimer m_timer;
    int m_interval = 0;
};
