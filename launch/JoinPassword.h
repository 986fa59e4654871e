#pragma once
#include <QString>

// What the game's command line can carry of a password: it reads "+" and "-" as the start of
// another command, spaces and ";" as the end of one, and "\" and '"' would change the player's
// userinfo, where the password travels. The problem in words, or nothing when it can be sent.
namespace JoinPassword {
QString problem(const QString& password);
}
