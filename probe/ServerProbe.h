#pragma once
#include "ProbeSettings.h"
#include "TargetPolicy.h"
#include <QtGlobal>

// Where one server's query attempts stand in a refresh; one for every server, so kept small.
// Send times are on the real clock answers are stamped with; the later attempts' are kept as
// microseconds after the first.
struct ServerProbe {
    static constexpr int MaxAttempts = ProbeSettings::MaxAttempts;
    qint64 firstSentRealNs = 0;
    quint32 laterSentUs[MaxAttempts - 1] = {};
    quint32 round = 0;     // which asking of the result: older deadlines are skipped
    int host = -1;         // the echo series whose numbers it takes
    int nextOfHost = -1;   // the next server of that series
    quint8 attemptsSent = 0;
    qint8 answeredAttempt = -1;
    enum : quint8 { NoRetime, RetimeQueued, RetimeOut } retime = NoRetime;
    bool waiting = false;   // for an answer
    bool statusDone = false;
    bool literal = false;    // listed as an address: never looked up
    bool admitted = false;   // the policy took it once: asking again asks no one new
    TargetPolicy::Origin origin = TargetPolicy::Origin::Player;

    qint64 sentRealNs(int attempt) const
    {
        return attempt == 0 ? firstSentRealNs : firstSentRealNs + qint64(laterSentUs[attempt - 1]) * 1000;
    }
    // The next attempt goes out now (by the clock before the call): its number.
    int noteSend(qint64 nowRealNs);
    // The kernel's own stamp of that attempt's send; false when it cannot be this send's (before
    // the call, or over a second after it).
    bool takeSendStamp(int attempt, qint64 stampNs);
    // Its host said no server listens, about `attempt`: the asking ends, unless it is over or the
    // attempt is of an earlier asking.
    bool endOnRefusal(int attempt)
    {
        if (!waiting || attempt >= attemptsSent)
            return false;
        waiting = false;
        return true;
    }
    // Asked afresh: no attempt out, none answered.
    void restart();
};
