/*
 * Acts as the echo service from construction to destruction, logging each request and answering it
 * from the queued replies, then from the fallback, then with a plain success.
 */
#include <QEventLoop>
#include <QTimer>
#include "ScriptedEcho.h"

ScriptedEcho::ScriptedEcho() { setEchoService(this); }
ScriptedEcho::~ScriptedEcho() { setEchoService(nullptr); }

EchoReply ScriptedEcho::send(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs)
{
    const Request r{destination, ttl, timeoutMs, payload};
    requests.append(r);
    EchoReply out{true, destination, IpStatus::Success, 1};
    if (!replies.isEmpty())
        out = replies.takeFirst();
    else if (fallback)
        out = fallback(r);
    // The reply is already taken, so a request sent by an event inside the loop gets the next one.
    if (takesTime) {
        QEventLoop loop;
        QTimer::singleShot(out.replied ? static_cast<int>(out.roundTripMs) : timeoutMs, Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
    return out;
}
