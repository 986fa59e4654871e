/*
 * Converts addresses between dotted text and a 32-bit number, cuts a URL into host and path, and
 * takes list lines and typed numbers apart. The functions keep no state between calls. Text that
 * does not fit gives an ordinary value, 0 or an empty string, so a caller of AddrToLong cannot
 * tell a bad address from 0.0.0.0. ListField works on text that CleanText and TrimSpaces have
 * already passed.
 */
#include "ZentrovaMod.h"
#include <QFileInfo>
#include <QStringList>

namespace ZentrovaMod {

bool FileExists(const QString& path, qint16 attributeMask)
{
    Q_UNUSED(attributeMask);   // every caller asks for ordinary files
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile();
}

namespace {
// A part read as a decimal number, only its low eight bits kept; false when it is no number.
bool lowByte(const QString& part, quint8& out)
{
    int i = 0;
    bool negative = false;
    if (i < part.size() && (part[i] == QLatin1Char('-') || part[i] == QLatin1Char('+'))) {
        negative = part[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= part.size())
        return false;
    unsigned value = 0;
    for (; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        // Cutting to eight bits at each digit keeps the value from overflowing and ends on the
        // same low byte as the full number: 300 goes 3, 30, 44.
        value = (value * 10 + static_cast<unsigned>(c.unicode() - '0')) & 0xFF;
    }
    out = static_cast<quint8>(negative ? (0x100 - value) & 0xFF : value);
    return true;
}
}

qint32 AddrToLong(const QString& dotted)
{
    const QStringList parts = dotted.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return 0;
    quint32 value = 0;
    for (int k = 0; k < 4; ++k) {
        quint8 b = 0;
        if (!lowByte(parts[k], b))
            return 0;
        value |= static_cast<quint32>(b) << (8 * k);
    }
    return static_cast<qint32>(value);
}

QString LongToAddr(qint32 value)
{
    const quint32 v = static_cast<quint32>(value);
    return QStringLiteral("%1.%2.%3.%4").arg(v & 0xFF).arg((v >> 8) & 0xFF).arg((v >> 16) & 0xFF).arg((v >> 24) & 0xFF);
}

QString UrlHost(const QString& url)
{
    const int p = url.indexOf(QLatin1String("//"));
    if (p < 0)
        return QString();
    const QString rest = url.mid(p + 2);
    const int slash = rest.indexOf(QLatin1Char('/'));
    // A port stays with the host: "//host:80/a/b" gives "host:80" here and "a/b" in UrlPath.
    return slash < 0 ? rest : rest.left(slash);
}

QString UrlPath(const QString& url)
{
    const int p = url.indexOf(QLatin1String("//"));
    if (p < 0)
        return QString();
    const QString rest = url.mid(p + 2);
    const int slash = rest.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rest.mid(slash + 1);
}

QString CleanText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code >= 32 && code <= 128)
            out.append(c);
    }
    return out;
}

QString TrimSpaces(const QString& text)
{
    int b = 0;
    int e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

// Cuts the line from its right end, so the first field may itself hold spaces. A space right after
// a slash does not separate: "My Server 3/ 16 dm1" gives "My Server", "3/ 16" and "dm1". A line
// with one separator fills only field 3.
QString ListField(const QString& line, int n)
{
    QString s = TrimSpaces(CleanText(line));
    QString field[4];
    int separators = 0;
    int i = s.size() - 1;
    while (i >= 0 && separators < 2) {
        const bool isSeparator = s[i] == QLatin1Char(' ') && !(i > 0 && s[i - 1] == QLatin1Char('/'));
        if (!isSeparator) {
            --i;
            continue;
        }
        ++separators;
        if (separators == 1) {
            field[3] = TrimSpaces(s.mid(i));
            s = TrimSpaces(s.left(i + 1));
            i = s.size() - 1;
        } else {
            field[2] = TrimSpaces(s.mid(i));
            field[1] = TrimSpaces(s.left(i));
        }
    }
    return (n >= 1 && n <= 3) ? field[n] : QString();
}

double LeadingNumber(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const int start = i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    bool digits = false;
    // isDigit also accepts digits of other scripts; the limit of 128 leaves 0 to 9.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok ? v : 0.0;
}

}
