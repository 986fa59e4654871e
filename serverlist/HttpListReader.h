#pragma once
#include <QString>

// Reads an HTTP reply line by line: skips the status line and header up to the first empty
// line, then keeps every body line cleaned and trimmed. A status other than 2xx keeps nothing.
class HttpListReader {
public:
    // A list line is a server's address or name and port: anything longer is cut to this, so a
    // list of huge lines holds little memory.
    static constexpr int MaxLineLength = 260;
    enum class Step { Header, Stored, Dropped };
    void reset();
    // For a body whose status and header another reader took (the secure and redirected fetch).
    void startInBody() { m_statusSeen = m_inBody = true; }
    // One line as the socket delivered it (without its line feed).
    Step feed(const QString& line);
    bool inBody() const { return m_inBody; }
    bool failed() const { return m_failed; }
    bool lineWasCut() const { return m_lineCut; }
    // "HTTP error 404 Not Found" after a status other than 2xx.
    QString errorText() const { return m_errorText; }
    // Where a redirect (301, 302, 303, 307, 308) points, as its Location header says; empty otherwise.
    QString redirectLocation() const { return m_redirect ? m_location : QString(); }
    // The line that the last Stored step kept.
    QString lastLine() const { return m_last; }

private:
    bool m_inBody = false;
    bool m_statusSeen = false;
    bool m_failed = false;
    bool m_redirect = false;
    bool m_lineCut = false;
    QString m_location;
    QString m_errorText;
    QString m_last;
};
