#pragma once
#include <QString>

// The texts made of a status reply: the server information window's text, the player lines,
// and the launcher's caption.
namespace ServerStatus {
// The text of the server information window for a status reply: the settings as key=value
// lines under "SERVER STATUS:", then the player lines under "PLAYER STATUS:", CR LF line ends.
QString infoText(const QString& reply);
// The player lines of a status reply as the server sent them (line feeds become CR LF).
QString playerLines(const QString& reply);

// The launcher's walk over a status reply's settings: each "hostname" value replaces a caption
// that begins with a digit. Gives the caption after the walk.
QString launcherCaption(const QString& reply, const QString& caption);
}
