/*
 * Fetches a list over a plain socket or through SecureFetch and passes the lines of both through
 * one HttpListReader. A plain fetch goes from start() through onLine() to headerDone(), which
 * either follows a redirect with startSecure() or ends the fetch. m_running marks a fetch under
 * way, and m_plain marks that the plain socket's signals belong to it. finished() comes from end()
 * alone, at most once per fetch, because stop() has cleared m_running by then.
 */
#include "ListFetch.h"
#include "SecureFetch.h"
#include <QLocale>

ListFetch::ListFetch(QObject* parent)
    : QObject(parent)
{
}

ListFetch::~ListFetch() = default;

QString ListFetch::cutText()
{
    return QStringLiteral("List cut at %1 lines").arg(QLocale(QLocale::English).toString(MaxListLines));
}

void ListFetch::useSocket(DsSocket* socket)
{
    // Connected once, before anyone else listens, and heard only while a plain fetch runs on it.
    m_external = socket;
    connect(socket, &DsSocket::Connected, this, [this] {
        if (m_plain)
            emit connected();
    });
    connect(socket, &DsSocket::ReadyToSend, this, [this] {
        if (!m_plain)
            return;
        m_reader.reset();
        m_lines.clear();
        m_stored = 0;
        emit requesting();
        m_external->SendData(m_address.requestText());
    });
    connect(socket, &DsSocket::DataArrived, this, [this](const QString& line) {
        if (m_plain)
            onLine(line);
    });
    connect(socket, &DsSocket::Closed, this, [this] {
        if (m_plain)
            headerDone();
    });
    connect(socket, &DsSocket::SocketError, this, [this](int number, const QString& description) {
        if (m_plain)
            onSocketError(number, description);
    });
}

bool ListFetch::start(const ListAddress& address, QString* error)
{
    stop();
    m_address = address;
    m_connectError.reset();
    if (!m_address.valid()) {
        if (error)
            *error = QStringLiteral("Invalid URL supplied.");
        return false;
    }
    m_lines.clear();
    m_stored = 0;
    m_reader.reset();
    m_running = true;
    if (m_address.secure) {
        startSecure(m_address.url(), 0);
        return true;
    }
    // stopPlain() gives the fetch's own socket away, so a new one is made and connected for each
    // plain fetch.
    if (!m_external) {
        m_own = std::make_unique<DsSocket>(DsSocket::Kind::Stream);
        connect(m_own.get(), &DsSocket::ReadyToSend, this, [this] { m_own->SendData(m_address.requestText()); });
        connect(m_own.get(), &DsSocket::DataArrived, this, &ListFetch::onLine);
        connect(m_own.get(), &DsSocket::Closed, this, &ListFetch::headerDone);
        connect(m_own.get(), &DsSocket::SocketError, this, &ListFetch::onSocketError);
    }
    DsSocket* s = plainSocket();
    s->LineMode = true;
    s->EndOfLineChar = 10;
    s->RemoteHost = m_address.host;
    s->RemotePort = m_address.port;
    // Set before Connect(), as the window's socket is heard only while this is true.
    m_plain = true;
    // A failure at once is told by the return value and connectError(); this branch emits no
    // finished().
    if (const auto failed = s->Connect()) {
        m_plain = m_running = false;
        m_connectError = failed;
        if (error)
            *error =
                QStringLiteral("The list could not be fetched from %1: %2").arg(m_address.text, failed->description);
        return false;
    }
    return true;
}

void ListFetch::headerDone()
{
    if (!m_running)
        return;   // a socket of an ended fetch
    if (const QString to = m_reader.redirectLocation(); !to.isEmpty()) {
        // Checked on the address as it was read, whatever the answer wrote.
        const QUrl from = m_address.url(), target = from.resolved(QUrl(to));
        if (const QString problem = SecureFetch::redirectProblem(from, target); !problem.isEmpty()) {
            end(problem);
            return;
        }
        // Only the plain half is stopped: m_running stays true, since the same fetch goes on. The
        // 1 counts the redirect just taken.
        stopPlain();
        startSecure(target, 1);
        return;
    }
    end(m_reader.failed() ? m_reader.errorText() : QString());
}

void ListFetch::startSecure(const QUrl& url, int redirectsSoFar)
{
    // In this order, or the reader would take the first list line for a status line.
    m_reader.reset();
    m_reader.startInBody();
    m_lines.clear();
    m_stored = 0;
    if (!m_secure) {
        m_secure = new SecureFetch(this);
        // Latin-1 makes one character of each byte, so the length that onLine() reports is still a
        // count of bytes.
        connect(m_secure, &SecureFetch::line, this, [this](const QByteArray& l) { onLine(QString::fromLatin1(l)); });
        connect(m_secure, &SecureFetch::finished, this, [this](const QString& error) { end(error); });
    }
    emit secureStarted(url);
    m_secure->start(url, redirectsSoFar);
}

void ListFetch::stopPlain()
{
    if (!m_plain)
        return;
    // Cleared before the close, so a Closed signal from the window's socket is not taken for the
    // end of the answer.
    m_plain = false;
    if (m_external) {
        m_external->setActionCode(DsSocket::Action::Close);
        return;
    }
    // This can run inside one of the socket's own signals, as when Closed leads through
    // headerDone() to end(). Deleting it at once would destroy it under its caller.
    m_own->disconnect(this);
    m_own->setActionCode(DsSocket::Action::Close);
    m_own.release()->deleteLater();
}

void ListFetch::stop()
{
    if (m_secure)
        m_secure->stop();
    m_running = false;
    stopPlain();
}

void ListFetch::onSocketError(int number, const QString& description)
{
    // With m_plain false, the stop() inside end() does not close it.
    if (m_external)
        m_plain = false;   // the window's socket keeps its state: its refresh reads it
    // Goes out before finished(), so a listener knows on the ending that the socket's error was
    // already told.
    emit socketFailed(number, description);
    end(QStringLiteral("The list could not be fetched from %1: %2").arg(m_address.text, description));
}

bool ListFetch::lineWasCut() const
{
    return m_reader.lineWasCut() || (m_external && m_external->lineWasCut()) || (m_own && m_own->lineWasCut());
}

void ListFetch::onLine(const QString& line)
{
    if (!m_running)
        return;
    const HttpListReader::Step step = m_reader.feed(line);
    if (step == HttpListReader::Step::Header && m_reader.failed() && !m_reader.inBody())
        emit headerFailed(m_reader.errorText());
    // Only for a plain fetch: headerDone() would otherwise act on a header that this reader never
    // saw.
    if (m_reader.failed() && m_reader.inBody() && m_plain) {
        headerDone();   // an error page or a redirect: its body is never read
        return;
    }
    if (step != HttpListReader::Step::Stored)
        return;
    // A list of exactly 100,000 lines ends without the note; the next line brings it. The error
    // stays empty, so end() keeps the lines.
    if (m_stored >= MaxListLines) {
        end(QString(), cutText());   // a line past the last one kept: the list is longer
        return;
    }
    ++m_stored;
    if (m_keepLines)
        m_lines.append(m_reader.lastLine());
    // The text is the cleaned line, but the length is that of the line as it came in.
    emit stored(m_reader.lastLine(), static_cast<int>(line.size()));
    if (m_stored % 100 == 0)
        emit progress(m_stored);
}

void ListFetch::end(const QString& error, const QString& note)
{
    if (!m_running)
        return;
    // Stopped before the signal, so a listener may start the next fetch from its slot.
    stop();
    if (!error.isEmpty())
        m_lines = QStringList();   // nothing of a failed fetch is kept
    emit finished(error, note);
}

QStringList ListFetch::takeLines()
{
    QStringList out;
    // Hands the lines over without copying them; a second call gives an empty list, while
    // storedCount() keeps its value.
    out.swap(m_lines);
    return out;
}
