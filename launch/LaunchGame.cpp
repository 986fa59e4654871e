/*
 * Checks the path, asks the player and starts the game, in that order, so nobody is asked about a
 * launch that can't happen.
 */
#include "LaunchGame.h"
#include "state/AppSettings.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "net/ZentrovaMod.h"

namespace GameLaunch {

void LaunchGame(ProgramState& state, QWidget* parent, const QString& target, const QString& prompt)
{
    const QString path = ZentrovaMod::TrimSpaces(state.GamePath);
    if (path.isEmpty()) {
        prompts().ok(parent,
                     QStringLiteral("Your Quake 2 path isn't set.  Go to Options/Settings to set your Quake 2 path"),
                     QStringLiteral("Lauch Aborted"), Prompts::Icon::Information);
        return;
    }
    const auto folder = gameFolder(state.GamePath);
    if (!folder) {
        prompts().ok(parent, QStringLiteral("Bad Path to Quake 2"));
        return;
    }
    if (prompts().message(parent, prompt, QStringLiteral("Launch?"), Prompts::Buttons::YesNo, Prompts::Icon::Question)
        != Prompts::Answer::Yes)
        return;
    // No Join is passed, so the game gets no password and doesn't join as a spectator. start fills
    // `error` only when it returns false.
    QString error;
    if (!start(state.GamePath, target, &error))
        prompts().ok(parent, error, Prompts::Icon::Exclamation);
}

}
