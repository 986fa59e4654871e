#include "ScriptedEcho.h"

ScriptedEcho::ScriptedEcho() { setEchoService(this); }
ScriptedEcho::~ScriptedEcho() { setEchoService(nullptr); }

EchoReply ScriptedEcho::send(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs)
{
    const Request r{destination, ttl, timeoutMs, payload};
    requests.append(r);
    if (!replies.isEmpty())
        return replies.takeFirst();
    if (fallback)
        return fallback(r);
    return EchoReply{true, destination, IpStatus::Success, 1};
}
