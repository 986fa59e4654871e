#pragma once
#include <QtGlobal>
#include <functional>

// After a read the sockets rest a few ms: answers carry the kernel's arrival time, so what comes
// meanwhile is read in one turn instead of waking the program for every datagram. While they
// rest their wake-ups are off and the engine's timer reads at the rest's end; a rest that read
// nothing turns the wake-ups on again.
class ReadRest {
public:
    static constexpr qint64 RestNs = 8'000'000;
    static constexpr int Budget = 256;   // datagrams read in one turn, so the window paints between

    // `listen(on)` turns the wake-ups on or off.
    explicit ReadRest(std::function<void(bool on)> listen);
    // A wake-up: the rest begins before the read (whose pump arms the timer for its end).
    void rest(qint64 nowNs);
    // What the wake-up read: a full budget leaves more, read on the next turn.
    void readOnWake(int read, qint64 nowNs);
    // The timer came: reads when resting. `read` may stop the rest (by stop()).
    void onTimer(const std::function<qint64()>& clock, const std::function<int()>& read);
    qint64 untilNs() const { return m_untilNs; }   // 0: the wake-ups are on
    // Wake-ups on again: late answers are read and dropped, not left to pile up.
    void stop();

private:
    std::function<void(bool)> m_listen;
    qint64 m_untilNs = 0;
    quint64 m_epoch = 0;
};
