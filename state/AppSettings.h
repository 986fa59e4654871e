#pragma once
#include <QString>

// Program-wide values that belong in one place.
namespace AppSettings {
inline const QString ProgramTitle = QStringLiteral("Zentrova");
inline const QString WindowCaption = QStringLiteral("Tarvenix");
inline const QString Version = QStringLiteral("1.1.1");

// The list URLs offered by "Location of List": a plain host:port list first (the default), the site's root second.
inline const QString DefaultListUrl = QStringLiteral("http://q2servers.com/?raw=1");
inline const QString MasterRootUrl = QStringLiteral("http://q2servers.com/");

inline const QString EchoPayload = QStringLiteral("Server please echo this back.");
constexpr int DefaultQuakePort = 27910;
}
