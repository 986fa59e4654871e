/*
 * Writes an endpoint as text, with IPv6 bracketed to keep its colons apart from the port's.
 */
#include "ServerEndpoint.h"

QString ServerEndpoint::toString() const
{
    if (address.isNull())
        return QString();
    const QString host = address.toString();
    return (address.isV6() ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':')
        + QString::number(port);
}
