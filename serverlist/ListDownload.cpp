#include "ListDownload.h"
#include "ListFetch.h"
#include "SecureFetch.h"
#include <QUrl>
#include <QLocale>
#include "state/AppSettings.h"
#include "widgets/MainControls.h"
#include "state/ProgramState.h"
#include "widgets/ListBox.h"
#include "net/ZentrovaMod.h"
#include <QLabel>
#include <QListWidget>

using namespace ZentrovaMod;

ListDownload::ListDownload(ProgramState& state, MainControls& controls, QObject* parent)
    : QObject(parent),
      m_state(state),
      m_c(controls)
{
    DsSocket* s = m_c.dsSocket1;
    connect(s, &DsSocket::Connected, this, &ListDownload::onConnected);
    connect(s, &DsSocket::ReadyToSend, this, &ListDownload::onReadyToSend);
    connect(s, &DsSocket::DataArrived, this, &ListDownload::onDataArrived);
    connect(s, &DsSocket::Closed, this, &ListDownload::onClosed);
    connect(s, &DsSocket::SocketError, this, &ListDownload::onSocketError);
    m_secure = new SecureFetch(this);
    connect(m_secure, &SecureFetch::line, this,
            [this](const QByteArray& line) { onDataArrived(QString::fromLatin1(line)); });
    connect(m_secure, &SecureFetch::finished, this, &ListDownload::onSecureFinished);
}

QString ListDownload::requestText(const QString& url) { return ListFetch::requestText(url); }

std::pair<QString, int> ListDownload::connectTarget(const QString& urlHost)
{
    return ListFetch::connectTarget(urlHost);
}

std::optional<DsSocket::Error> ListDownload::connectToList()
{
    m_reader.reset();
    m_pending.clear();
    if (SecureFetch::isSecure(m_state.ListUrl)) {
        // https://: Qt's network access with the system's certificates, not the plain socket.
        m_state.DownloadActive = true;
        m_c.lbHost->clear();
        startSecure(QUrl(ZentrovaMod::TrimSpaces(m_state.ListUrl)), 0);
        return std::nullopt;
    }
    DsSocket* s = m_c.dsSocket1;
    s->LineMode = true;
    s->EndOfLineChar = 10;
    const auto [host, port] = connectTarget(UrlHost(m_state.ListUrl));
    s->RemoteHost = host;
    s->RemotePort = port;
    m_state.DownloadActive = true;
    return s->Connect();
}

void ListDownload::onConnected() { m_c.Statusbar->setText(QStringLiteral("Connected...")); }

void ListDownload::onReadyToSend()
{
    m_reader.reset();
    m_pending.clear();
    m_c.Statusbar->setText(QStringLiteral("Ready to Send..."));
    m_c.lbHost->clear();
    m_c.dsSocket1->SendData(requestText(m_state.ListUrl));
}

QString ListDownload::cutText()
{
    return QStringLiteral("List cut at %1 lines").arg(QLocale(QLocale::English).toString(MaxListLines));
}

void ListDownload::onDataArrived(const QString& line)
{
    switch (m_reader.feed(line)) {
    case HttpListReader::Step::Stored: {
        if (m_c.lbHost->count() + m_pending.size() >= MaxListLines) {
            flush();
            m_secure->stop();
            m_c.dsSocket1->setActionCode(DsSocket::Action::Close);   // closes the connection: nothing more is read
            m_state.DownloadActive = false;
            m_c.Statusbar->setText(cutText());
            ListBox::add(m_c.lbReturn, cutText());
            return;
        }
        // Stored in one insertion per pass of the event loop: a list view (and a screen
        // reader's view of it) then handles a batch, not every line on its own.
        m_pending.append(m_reader.lastLine());
        if (m_pending.size() == 1)
            QMetaObject::invokeMethod(this, &ListDownload::flush, Qt::QueuedConnection);
        const int count = m_c.lbHost->count() + static_cast<int>(m_pending.size());
        if (count % 10 == 0) {
            m_c.Label14->setText(QString::number(count));
            m_c.Statusbar->setText(QStringLiteral("Retreiving List....") + QString::number(count));
        }
        m_state.BytesReceived += static_cast<qint32>(line.size());
        break;
    }
    case HttpListReader::Step::Header:
        if (m_reader.failed() && !m_reader.inBody())
            m_c.Statusbar->setText(m_reader.errorText());
        break;
    case HttpListReader::Step::Dropped: break;
    }
}

void ListDownload::flush()
{
    if (m_pending.isEmpty())
        return;
    m_c.lbHost->addItems(m_pending);
    m_pending.clear();
    ListBox::selectLast(m_c.lbHost);
}

void ListDownload::stop()
{
    m_pending.clear();
    m_secure->stop();
    m_c.dsSocket1->setActionCode(DsSocket::Action::Close);
    m_state.DownloadActive = false;
}

void ListDownload::startSecure(const QUrl& url, int redirectsSoFar)
{
    m_reader.reset();
    m_reader.startInBody();
    m_c.Statusbar->setText(QStringLiteral("Connecting to ") + url.toString() + QStringLiteral("..."));
    m_secure->start(url, redirectsSoFar);
}

void ListDownload::onSecureFinished(const QString& error)
{
    flush();
    if (!m_state.DownloadActive)
        return;   // cut or cancelled meanwhile
    m_state.DownloadActive = false;
    if (!error.isEmpty()) {
        m_c.Statusbar->setText(error);
        ListBox::add(m_c.lbReturn, error);
        return;
    }
    m_c.Statusbar->setText(QStringLiteral("Connection closed...") + QString::number(m_state.BytesReceived)
                           + QStringLiteral(" bytes received."));
}

void ListDownload::onClosed()
{
    const QString redirect = m_reader.redirectLocation();
    if (!redirect.isEmpty() && m_state.DownloadActive) {
        // The plain location moved: follow it (to https too), at most five redirects in all.
        m_c.lbHost->clear();
        const QUrl from(ZentrovaMod::TrimSpaces(m_state.ListUrl));
        const QUrl to = from.resolved(QUrl(redirect));
        if (const QString problem = SecureFetch::redirectProblem(from, to); !problem.isEmpty()) {
            onSecureFinished(problem);
            return;
        }
        startSecure(to, 1);
        return;
    }
    flush();
    m_state.DownloadActive = false;
    if (m_reader.failed())
        return;   // the status line keeps the HTTP error
    QString text = QStringLiteral("Connection closed...") + QString::number(m_state.BytesReceived)
        + QStringLiteral(" bytes received.");
    if (m_c.dsSocket1->lineWasCut() || m_reader.lineWasCut())
        text += QStringLiteral(" Lines longer than %1 characters were cut.").arg(HttpListReader::MaxLineLength);
    m_c.Statusbar->setText(text);
}

void ListDownload::onSocketError(int number, const QString& description)
{
    flush();
    m_state.DownloadActive = false;
    m_c.Statusbar->setText(QStringLiteral("dsSocket1 Error : ") + QString::number(number) + QStringLiteral(":")
                           + description);
}
