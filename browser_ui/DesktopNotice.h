#pragma once
#include <QString>

// A desktop notification through the session's notification service (org.freedesktop.Notifications),
// sent without waiting: where there is no such service, nothing happens.
namespace DesktopNotice {
void show(const QString& summary, const QString& body);
}
