#pragma once
#include "GameLaunch.h"

class QWidget;

namespace GameLaunch {
// Asks `prompt`, then starts the game connected to `target`; tells what went wrong.
void LaunchGame(ProgramState& state, QWidget* parent, const QString& target, const QString& prompt);
}
