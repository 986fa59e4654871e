#include "ServerAddress.h"
#include "state/AppSettings.h"
#include "widgets/ListBox.h"
#include "state/Wait.h"
#include "net/DsSocket.h"
#include "net/ZentrovaMod.h"
#include "state/ServerRecord.h"
#include <QListWidget>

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

Entry resolve(const QString& text, DsSocket& socket, QListWidget* log)
{
    Entry e = split(text);
    if (!isName(e.host))
        return e;
    const QString name = e.host;
    ListBox::add(log, QStringLiteral("Looking up: ") + name + QStringLiteral(" Please wait.."));
    ListBox::selectLast(log);
    Wait::doEvents();
    socket.RemoteAddress = QStringLiteral("0.0.0.0");
    socket.RemoteHost = name;
    socket.setActionCode(DsSocket::Action::ResolveHost);
    e.host = socket.RemoteAddress;
    ListBox::add(log, QStringLiteral("Found: ") + name + QStringLiteral(" as ") + e.host);
    ListBox::selectLast(log);
    Wait::doEvents();
    return e;
}

int portNumber(const QString& portText)
{
    const double v = ZentrovaMod::LeadingNumber(portText);
    if (v > 2147483647.0 || v < -2147483648.0)
        return 0;
    return ServerLine::roundHalfEven(v);
}

}
