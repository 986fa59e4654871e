#pragma once
#include <QString>

// What the game can take of a join password: the player's info it travels in holds no '"' or
// '\', and it goes to the game as a line of a file. Spaces, "+", "-" and ";" are fine. The
// problem in words, or nothing when it can be given.
namespace JoinPassword {
QString problem(const QString& password);
}
