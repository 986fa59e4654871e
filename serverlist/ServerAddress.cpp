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

}
