#include "JoinPassword.h"

namespace JoinPassword {
QString problem(const QString& password)
{
    // The game keeps the password in the player's info, whose values cannot hold '"' or '\'
    // and are shorter than 64 characters; it goes to the game in a file line, so no line breaks.
    if (password.size() >= 64)
        return QStringLiteral("Quake 2 takes passwords of up to 63 characters.");
    for (const QChar c : password)
        if (c.category() == QChar::Other_Control || c == QLatin1Char('"') || c == QLatin1Char('\\')
            || c.unicode() > 0xFF)
            return QStringLiteral("Quake 2 cannot take a password with the characters \" or \\, control characters or "
                                  "letters beyond Latin-1. Ask the server's admin for one without them.");
    return QString();
}
}
