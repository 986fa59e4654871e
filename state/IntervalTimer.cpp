/*
 * Drives onTick from a repeating QTimer, reading the callback afresh at each tick.
 */
#include "IntervalTimer.h"

IntervalTimer::IntervalTimer(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (onTick)
            onTick();
    });
}

void IntervalTimer::setInterval(int ms)
{
    m_interval = ms;
    // A negative value stops the timer just as 0 does.
    if (ms <= 0)
        m_timer.stop();
    else
        m_timer.start(ms);
}
