#pragma once
#include <QString>
#include <QStringList>

// Every file and folder the program reads or writes, named here and nowhere else (the README's
// table of files lists the same). The passwords a player asks to keep go to the desktop's secret
// store, never to a file.
namespace ProgramFiles {
// In the folder the program was started in, shared by the main window and the browser.
inline const QString Favorites = QStringLiteral("Zentrova.fav");
inline const QString GamePath = QStringLiteral("Zentrova.cfg");   // where Quake 2 is
// Saved lists (*.Qrx) go wherever the player saves them.

// The help document: in the working folder, beside the program, or where it is installed.
inline const QString HelpDocument = QStringLiteral("Zentrova.hlp");
QStringList helpDocumentPlaces();

// The browser's settings, saved filters and recent servers: $XDG_CONFIG_HOME/tarvenix/browser.ini.
QString browserSettings();
// The browser's last results, ping history and hop counts: $XDG_CACHE_HOME/tarvenix/last-refresh.json.
QString lastResults();

// The ping helper: beside the program, or in ../libexec/tarvenix where it is installed.
QStringList icmpHelperPlaces();

// The folders a Quake 2 engine keeps its own files in under the player's home (Yamagi Quake II's
// ~/.yq2 and $XDG_DATA_HOME/yq2, Q2PRO's ~/.q2pro): a join's password file goes to their baseq2.
QStringList gameHomeFolders();
}
