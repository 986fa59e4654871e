#pragma once
#include <QString>

// A tooltip that shows `text` as it is. Qt takes a tip that looks like markup for markup, and
// what servers, players and list files call things may look like anything.
inline QString plainTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
