/*
 * Looks a host name up through the socket and logs the start and the result; a host that is no
 * name comes back at once, unlogged.
 */
#include "ServerLookup.h"
#include "widgets/ListBox.h"
#include "state/Wait.h"
#include "net/DsSocket.h"
#include <QListWidget>

namespace ServerAddress {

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

}
