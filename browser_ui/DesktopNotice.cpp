#include "DesktopNotice.h"
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace DesktopNotice {

void show(const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The body may be read as markup: what servers call themselves is escaped so it shows as it is.
    m << QStringLiteral("Tarvenix") << uint(0) << QStringLiteral("tarvenix") << summary << body.toHtmlEscaped()
      << QStringList() << QVariantMap() << int(-1);
    bus.send(m);
}
}
