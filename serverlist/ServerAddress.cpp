#include "ServerAddress.h"
#include "state/AppSettings.h"
#include "net/ZentrovaMod.h"
#include "state/ServerRecord.h"

namespace ServerAddress {

Entry split(const QString& text)
{
    const QString lower = text.toLower();
    const int colon = lower.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {lower, QString::number(AppSettings::DefaultQuakePort)};
    return {lower.left(colon), lower.mid(colon + 1)};
}

bool isName(const QString& host)
{
    return !host.isEmpty() && host[0] >= QLatin1Char('a') && host[0] <= QLatin1Char('z');
}

int portNumber(const QString& portText)
{
    const double v = ZentrovaMod::LeadingNumber(portText);
    if (v > 2147483647.0 || v < -2147483648.0)
        return 0;
    return ServerLine::roundHalfEven(v);
}

bool isUnicastTarget(quint32 ip, int port)
{
    if (port <= 0 || port > 65535)
        return false;
    const quint32 first = ip >> 24;
    return first != 0 && first < 224;   // 224/4 multicast, 240/4 reserved and 255.255.255.255
}

QString endpointKey(const QString& text)
{
    const Entry e = split(ZentrovaMod::TrimSpaces(text));
    const QString port = QString::number(portNumber(e.port));
    if (isName(e.host))
        return e.host + QLatin1Char(':') + port;
    const quint32 be = static_cast<quint32>(ZentrovaMod::AddrToLong(e.host));
    if (be == 0)
        return e.host + QLatin1Char(':') + port;
    // The first part is in the lowest byte, as the address functions keep it.
    QString key = QStringLiteral("%1.%2.%3.%4:").arg(be & 0xff).arg(be >> 8 & 0xff).arg(be >> 16 & 0xff).arg(be >> 24)
        + port;
    // A text already written so shares its storage: a refresh keys up to 100,000 of them.
    return key == text ? text : key;
}

}
