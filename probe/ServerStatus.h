#pragma once
#include <QString>

struct ProgramState;
struct MainControls;

namespace ServerStatus {
// The text of the server information window for a status reply: the settings as key=value
// lines under "SERVER STATUS:", then the player lines under "PLAYER STATUS:", CR LF line ends.
QString infoText(const QString& reply);
// The player lines of a status reply as the server sent them (line feeds become CR LF).
QString playerLines(const QString& reply);

// The launcher's walk over a status reply's settings: each "hostname" value replaces a caption
// that begins with a digit. Gives the caption after the walk.
QString launcherCaption(const QString& reply, const QString& caption);

// "Server Info": asks the selected server for its status and shows it.
void showForSelection(ProgramState& state, MainControls& controls);
}
