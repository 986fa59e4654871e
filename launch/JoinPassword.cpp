/*
 * Stops at the first character the game's command line can't carry and returns one fixed
 * explanation; an empty string means the password can be sent, as does an empty password.
 */
#include "JoinPassword.h"

namespace JoinPassword {
QString problem(const QString& password)
{
    for (const QChar c : password)
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('+') || c == QLatin1Char('-')
            || c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            return QStringLiteral("Quake 2 takes the password on its command line, which cannot carry spaces or "
                                  "the characters + - ; \" \\. Ask the server's admin for one without them.");
    return QString();
}
}
