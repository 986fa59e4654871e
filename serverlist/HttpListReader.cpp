/*
 * Reads an HTTP response line by line: status line, headers, then body. feed() tells the caller
 * what became of each line, and the flags it sets carry over to the next call, so reset() must
 * come before another response.
 */
#include "HttpListReader.h"
#include "net/ZentrovaMod.h"
#include <QRegularExpression>

using namespace ZentrovaMod;

void HttpListReader::reset() { *this = HttpListReader{}; }

HttpListReader::Step HttpListReader::feed(const QString& line)
{
    if (m_inBody) {
        if (m_failed)
            return Step::Dropped;   // an error page is no server list
        m_last = TrimSpaces(CleanText(line));
        // An overlong line is cut and still stored; squeeze() gives back the memory of the rest.
        if (m_last.size() > MaxLineLength) {
            m_last.truncate(MaxLineLength);
            m_last.squeeze();
            m_lineCut = true;
        }
        return Step::Stored;
    }
    const QString clean = CleanText(line);
    if (!m_statusSeen) {
        m_statusSeen = true;
        static const QRegularExpression statusLine(QStringLiteral("^HTTP/\\d+\\.\\d+\\s+(\\d{3})\\s*(.*)$"));
        const auto m = statusLine.match(TrimSpaces(clean));
        // "HTTP/1.1 404 Not Found" gives "HTTP error 404 Not Found". A first line of another form
        // sets no error.
        if (m.hasMatch() && !m.captured(1).startsWith(QLatin1Char('2'))) {
            m_failed = true;
            const QString reason = TrimSpaces(m.captured(2));
            m_errorText = QStringLiteral("HTTP error ") + m.captured(1)
                + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
            static const QStringList redirects{QStringLiteral("301"), QStringLiteral("302"), QStringLiteral("303"),
                                               QStringLiteral("307"), QStringLiteral("308")};
            m_redirect = redirects.contains(m.captured(1));
        }
    } else if (m_redirect && clean.startsWith(QLatin1String("location:"), Qt::CaseInsensitive)) {
        // 9 is the length of "location:".
        m_location = TrimSpaces(clean.mid(9));
    }
    if (clean.isEmpty())
        m_inBody = true;
    return Step::Header;
}
