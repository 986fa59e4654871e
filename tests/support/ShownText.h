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

// The status line's first sentence, a refresh's counts; notes may follow it (without ICMP, one
// says so).
inline QString firstSentence(const QString& text) { return text.section(QStringLiteral(". "), 0, 0); }
