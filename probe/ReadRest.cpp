/*
 * Switches a reader between wake-ups and timed reads: m_untilNs is 0 while the wake-ups are on,
 * and otherwise holds the time when the rest ends.
 */
#include "ReadRest.h"
#include <utility>

ReadRest::ReadRest(std::function<void(bool on)> listen)
    : m_listen(std::move(listen))
{
}

void ReadRest::rest(qint64 nowNs)
{
    m_listen(false);
    // A rest already running keeps its end; repeated calls cannot push it back.
    if (m_untilNs == 0)
        m_untilNs = nowNs + RestNs;
}

void ReadRest::readOnWake(int read, qint64 nowNs)
{
    if (read >= Budget && m_untilNs > 0)
        m_untilNs = nowNs;
}

void ReadRest::onTimer(const std::function<qint64()>& clock, const std::function<int()>& read)
{
    if (m_untilNs == 0)
        return;
    const qint64 now = clock();
    const bool rested = now >= m_untilNs;
    if (rested)
        m_untilNs = now + RestNs;
    // read() may call stop(), which raises m_epoch; going on would then overwrite what stop() set.
    const quint64 epoch = m_epoch;
    const int n = read();
    if (epoch != m_epoch)
        return;
    if (n >= Budget) {
        m_untilNs = clock();
    } else if (rested && n == 0) {
        m_untilNs = 0;   // quiet: the wake-ups come for the next one
        m_listen(true);
    }
}

void ReadRest::stop()
{
    ++m_epoch;
    m_untilNs = 0;
    m_listen(true);
}
