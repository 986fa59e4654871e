#pragma once
#include <QString>

// Reads an HTTP reply line by line: skips the status line and header up to the first empty
// line, then keeps every body line cleaned and trimmed. A status other than 2xx keeps nothing.
class HttpListReader {
public:
    enum class Step { Header, Stored, Dropped };
    void reset();
    // One line as the socket delivered it (without its line feed).
    Step feed(const QString& line);
    bool inBody() const { return m_inBody; }
    bool failed() const { return m_failed; }
    // "HTTP error 404 Not Found" after a status other than 2xx.
    QString errorText() const { return m_errorText; }
    // The line that the last Stored step kept.
    QString lastLine() const { return m_last; }

private:
    bool m_inBody = false;
    bool m_statusSeen = false;
    bool m_failed = false;
    QString m_errorText;
    QString m_last;
};
