/*
 * Keeps one full send time and stores later attempts as 32-bit microsecond offsets from it.
 * noteSend() first records the caller's clock, then takeSendStamp() may replace that with a
 * slightly later stamp.
 */
#include "ServerProbe.h"
#include <algorithm>
#include <cstdint>

namespace {
quint32 microsecondsAfter(qint64 fromNs, qint64 ns)
{
    // A time before the first send becomes 0; the upper limit is about 71 minutes.
    return quint32(std::clamp<qint64>((ns - fromNs) / 1000, 0, UINT32_MAX));
}
}

int ServerProbe::noteSend(qint64 nowRealNs)
{
    const int attempt = attemptsSent++;
    if (attempt == 0)
        firstSentRealNs = nowRealNs;
    else
        laterSentUs[attempt - 1] = microsecondsAfter(firstSentRealNs, nowRealNs);
    return attempt;
}

bool ServerProbe::takeSendStamp(int attempt, qint64 stampNs)
{
    if (attempt >= attemptsSent)
        return false;
    const qint64 late = stampNs - sentRealNs(attempt);
    if (late <= 0 || late > 1000000000)
        return false;
    if (attempt == 0) {
        // The later attempts are kept from the first: they move back by as much.
        firstSentRealNs = stampNs;
        // With the first send moved 300 us later, an offset of 1000000 becomes 999700, so that
        // attempt's absolute time stays put.
        for (int a = 1; a < attemptsSent && a < MaxAttempts; ++a)
            laterSentUs[a - 1] = quint32(std::max<qint64>(0, qint64(laterSentUs[a - 1]) - late / 1000));
    } else {
        laterSentUs[attempt - 1] = microsecondsAfter(firstSentRealNs, stampNs);
    }
    return true;
}

void ServerProbe::restart()
{
    ++round;
    attemptsSent = 0;
    answeredAttempt = -1;
    waiting = statusDone = false;
}
