/*
 * Each call builds a new font from an ordered list of families, the first installed one winning;
 * only the fixed-width one checks what it got.
 */
#include "UiFonts.h"
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace UiFonts {

QFont ui()
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed"),
                   QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    // 8 points give 8 * 96 / 72 = 10.67, so 11; pixels, unlike points, ignore the screen's dots
    // per inch.
    f.setPixelSize(11);
    return f;
}

QFont sans(double points, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QFont fixed(double points)
{
    QFont f;
    f.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                   QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSizeF(points);
    // The settings above are only a request; QFontInfo tells which font was really matched.
    if (!QFontInfo(f).fixedPitch()) {
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system font replaces the whole request, size included.
        f.setPointSizeF(points);
    }
    return f;
}

}
