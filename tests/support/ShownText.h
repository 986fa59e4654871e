#pragma once
#include <QString>
#include <QTextDocument>

// What a tooltip shows a person: Qt renders a tip that looks like markup as markup.
inline QString shownAsTip(const QString& tip)
{
    QTextDocument d;
    if (Qt::mightBeRichText(tip))
        d.setHtml(tip);
    else
        d.setPlainText(tip);
    return d.toPlainText();
}
