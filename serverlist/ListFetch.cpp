#include "ListFetch.h"
#include "SecureFetch.h"
#include <QUrl>
#include "net/DsSocket.h"
#include "net/ZentrovaMod.h"
#include "state/AppSettings.h"
#include <QLocale>

QString ListFetch::requestText(const QString& url)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("GET /") + ZentrovaMod::UrlPath(url) + QStringLiteral(" HTTP/1.0") + crlf
        + QStringLiteral("Host: ") + ZentrovaMod::UrlHost(url) + crlf + QStringLiteral("User-Agent: Zentrova/")
        + AppSettings::Version + crlf + QStringLiteral("Accept: text/plain, */*") + crlf
        + QStringLiteral("Connection: close") + crlf + crlf;
}

std::pair<QString, int> ListFetch::connectTarget(const QString& urlHost)
{
    const int colon = urlHost.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {urlHost, 80};
    const QString portText = urlHost.mid(colon + 1);
    bool ok = false;
    const int port = portText.toInt(&ok);
    return {urlHost.left(colon), ok && port > 0 && port <= 65535 ? port : 80};
}

ListFetch::ListFetch(QObject* parent)
    : QObject(parent)
{
}

ListFetch::~ListFetch() = default;

bool ListFetch::start(const QString& url, QString* error)
{
    stop();
    m_url = ZentrovaMod::TrimSpaces(url);
    const auto [host, port] = connectTarget(ZentrovaMod::UrlHost(m_url));
    if (host.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("Invalid URL supplied.");
        return false;
    }
    m_lines.clear();
    m_reader.reset();
    if (SecureFetch::isSecure(m_url)) {
        m_running = true;
        startSecure(QUrl(m_url), 0);
        return true;
    }
    m_socket = std::make_unique<DsSocket>(DsSocket::Kind::Stream);
    m_socket->LineMode = true;
    m_socket->EndOfLineChar = 10;
    m_socket->RemoteHost = host;
    m_socket->RemotePort = port;
    connect(m_socket.get(), &DsSocket::ReadyToSend, this, [this] { m_socket->SendData(requestText(m_url)); });
    connect(m_socket.get(), &DsSocket::DataArrived, this, &ListFetch::onLine);
    connect(m_socket.get(), &DsSocket::Closed, this, &ListFetch::headerDone);
    connect(m_socket.get(), &DsSocket::SocketError, this, [this](int, const QString& description) {
        end(QStringLiteral("The list could not be fetched from %1: %2").arg(m_url, description));
    });
    m_running = true;
    if (const auto failed = m_socket->Connect()) {
        m_running = false;
        if (error)
            *error = QStringLiteral("The list could not be fetched from %1: %2").arg(m_url, failed->description);
        return false;
    }
    return true;
}

void ListFetch::headerDone()
{
    if (const QString to = m_reader.redirectLocation(); !to.isEmpty()) {
        const QUrl from(m_url), target = QUrl(m_url).resolved(QUrl(to));
        if (const QString problem = SecureFetch::redirectProblem(from, target); !problem.isEmpty()) {
            end(problem);
            return;
        }
        stopPlain();
        startSecure(target, 1);
        return;
    }
    end(m_reader.failed() ? m_reader.errorText() : QString());
}

void ListFetch::startSecure(const QUrl& url, int redirectsSoFar)
{
    m_reader.reset();
    m_reader.startInBody();
    m_lines.clear();
    if (!m_secure) {
        m_secure = new SecureFetch(this);
        connect(m_secure, &SecureFetch::line, this, [this](const QByteArray& l) { onLine(QString::fromLatin1(l)); });
        connect(m_secure, &SecureFetch::finished, this, [this](const QString& error) { end(error); });
    }
    m_secure->start(url, redirectsSoFar);
}

void ListFetch::stopPlain()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->setActionCode(DsSocket::Action::Close);
    m_socket.release()->deleteLater();
}

void ListFetch::stop()
{
    if (m_secure)
        m_secure->stop();
    m_running = false;
    stopPlain();
}

void ListFetch::onLine(const QString& line)
{
    const HttpListReader::Step step = m_reader.feed(line);
    if (m_reader.failed() && m_reader.inBody() && m_socket) {
        headerDone();   // an error page or a redirect: its body is never read
        return;
    }
    if (step != HttpListReader::Step::Stored)
        return;
    m_lines.append(m_reader.lastLine());
    if (m_lines.size() >= MaxListLines) {
        end(QString(), QStringLiteral("List cut at %1 lines").arg(QLocale(QLocale::English).toString(MaxListLines)));
        return;
    }
    if (m_lines.size() % 100 == 0)
        emit progress(static_cast<int>(m_lines.size()));
}

void ListFetch::end(const QString& error, const QString& note)
{
    if (!m_running)
        return;
    stop();
    if (!error.isEmpty())
        m_lines = QStringList();   // nothing of a failed fetch is kept
    emit finished(error, note);
}

QStringList ListFetch::takeLines()
{
    QStringList out;
    out.swap(m_lines);
    return out;
}
