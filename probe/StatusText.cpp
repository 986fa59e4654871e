#include "StatusText.h"
#include "net/ZentrovaMod.h"
#include <QStringList>

namespace ServerStatus {

QString playerLines(const QString& reply)
{
    const QString rest = reply.mid(10);
    const int lf = rest.indexOf(QLatin1Char('\n'));
    QString players = lf < 0 ? rest : rest.mid(lf + 1);
    players.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return players;
}

namespace {
// The settings line of a status reply as its fields: key, value, key, value... The reply's
// first 10 characters are four 0xFF bytes, "print" and a line feed.
QStringList settingsFields(const QString& reply)
{
    const QString rest = reply.mid(10);
    const int lf = rest.indexOf(QLatin1Char('\n'));
    const QString info = ZentrovaMod::CleanText(lf < 0 ? QString() : rest.left(lf + 1)) + QLatin1Char('\\');
    // What stands before the first backslash is no field, nor the end after the one appended.
    const QStringList parts = info.split(QLatin1Char('\\'));
    return parts.mid(1, parts.size() - 2);
}

bool startsWithDigit(const QString& text)
{
    return !text.isEmpty() && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
}
}

QString infoText(const QString& reply)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("SERVER STATUS:") + crlf;
    const QStringList fields = settingsFields(reply);
    for (int i = 0; i < fields.size(); ++i)
        text += i % 2 == 0 ? fields[i] : QLatin1Char('=') + fields[i] + crlf;
    text += crlf + QStringLiteral("PLAYER STATUS:") + crlf;
    text += playerLines(reply);
    return text;
}

QString launcherCaption(const QString& reply, const QString& caption)
{
    QString out = caption;
    const QStringList fields = settingsFields(reply);
    for (int i = 0; i + 1 < fields.size(); i += 2)
        if (fields[i].contains(QLatin1String("hostname")) && startsWithDigit(out))
            out = fields[i + 1];
    return out;
}

}
