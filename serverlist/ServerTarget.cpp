/*
 * Makes targets from texts or from ready endpoints. read() asks ServerAddress::endpoint() first
 * and splits the text only when that gives nothing, which leaves names, bad ports and bad
 * addresses to sort out. The key is set in every case, even beside a problem.
 */
#include "ServerTarget.h"
#include "ServerAddress.h"
#include "net/ZentrovaMod.h"

ServerTarget ServerTarget::read(const QString& text)
{
    ServerTarget t;
    t.listedAs = text.trimmed();
    if (const auto known = ServerAddress::endpoint(t.listedAs)) {
        t.endpoint = *known;
        t.port = known->port;
        const QString written = known->toString();
        t.key = written == t.listedAs ? t.listedAs : written;   // a text already so shares its storage
        return t;
    }
    const ServerAddress::Entry e = ServerAddress::split(ZentrovaMod::TrimSpaces(t.listedAs));
    const int port = ServerAddress::portNumber(e.port);
    t.key = e.host + QLatin1Char(':') + QString::number(port);
    // Checked before the host: a name with a bad port gets a problem, and its `name` stays empty
    // and `port` 0.
    if (port < 1 || port > 65535) {
        t.problem = QStringLiteral("\"%1\" is no port number.").arg(e.port);
        return t;
    }
    t.port = static_cast<quint16>(port);
    if (ServerAddress::isName(e.host))
        t.name = e.host;
    else
        t.problem = QStringLiteral("\"%1\" is no address.").arg(e.host);
    return t;
}

ServerTarget ServerTarget::of(const ServerEndpoint& endpoint)
{
    ServerTarget t;
    t.endpoint = endpoint;
    t.port = endpoint.port;
    t.listedAs = endpoint.toString();
    t.key = t.listedAs;
    return t;
}

QVector<ServerTarget> ServerTarget::read(const QStringList& texts)
{
    QVector<ServerTarget> targets;
    targets.reserve(texts.size());
    for (const QString& text : texts)
        targets.append(read(text));
    return targets;
}
