/*
 * Runs a ListFetch for the main window and turns its signals into status text, list rows and
 * counters. Stored lines gather in m_pending and reach lbHost in batches through a queued flush().
 * DownloadActive is set by connectToList() and cleared by onFinished() or stop(); an ending that
 * finds it already cleared is not reported.
 */
#include "ListDownload.h"
#include "HttpListReader.h"
#include "state/ProgramState.h"
#include "widgets/ListBox.h"
#include "widgets/MainControls.h"
#include <QLabel>
#include <QListWidget>
#include <QUrl>

ListDownload::ListDownload(ProgramState& state, MainControls& controls, QObject* parent)
    : QObject(parent),
      m_state(state),
      m_c(controls),
      m_fetch(new ListFetch(this))
{
    m_fetch->setKeepLines(false);   // lbHost keeps them
    m_fetch->useSocket(m_c.dsSocket1);
    connect(m_fetch, &ListFetch::connected, this, [this] { m_c.Statusbar->setText(QStringLiteral("Connected...")); });
    connect(m_fetch, &ListFetch::requesting, this, [this] {
        // Emptied along with the box, or a flush still queued would add lines of the earlier list
        // to the new one.
        m_pending.clear();
        m_c.Statusbar->setText(QStringLiteral("Ready to Send..."));
        m_c.lbHost->clear();
    });
    connect(m_fetch, &ListFetch::stored, this, &ListDownload::onStored);
    connect(m_fetch, &ListFetch::headerFailed, this, [this](const QString& text) {
        m_saidError = text;
        m_c.Statusbar->setText(text);
    });
    connect(m_fetch, &ListFetch::socketFailed, this, [this](int number, const QString& description) {
        m_socketFailed = true;
        m_c.Statusbar->setText(QStringLiteral("dsSocket1 Error : ") + QString::number(number) + QStringLiteral(":")
                               + description);
    });
    connect(m_fetch, &ListFetch::secureStarted, this, [this](const QUrl& url) {
        m_pending.clear();
        m_c.lbHost->clear();
        m_c.Statusbar->setText(QStringLiteral("Connecting to ") + url.toString() + QStringLiteral("..."));
    });
    connect(m_fetch, &ListFetch::finished, this, &ListDownload::onFinished);
}

std::optional<DsSocket::Error> ListDownload::connectToList(const std::optional<ListAddress>& address)
{
    m_pending.clear();
    m_saidError.clear();
    m_socketFailed = false;
    const ListAddress a = address ? *address : ListAddress::read(m_state.ListUrl);
    // For a plain address the old rows stay until the request goes out, so a connection that fails
    // before that leaves them in place.
    if (a.secure)
        m_c.lbHost->clear();
    m_state.DownloadActive = true;
    m_fetch->start(a);
    return m_fetch->connectError();
}

void ListDownload::onStored(const QString& line, int received)
{
    // Stored in one insertion per pass of the event loop: a list view (and a screen reader's
    // view of it) then handles a batch, not every line on its own.
    m_pending.append(line);
    // Only the first line of a batch queues a flush; the lines after it ride along until flush()
    // empties the list.
    if (m_pending.size() == 1)
        QMetaObject::invokeMethod(this, &ListDownload::flush, Qt::QueuedConnection);
    const int count = m_fetch->storedCount();
    if (count % 10 == 0) {
        m_c.Label14->setText(QString::number(count));
        m_c.Statusbar->setText(QStringLiteral("Retreiving List....") + QString::number(count));
    }
    m_state.BytesReceived += static_cast<qint32>(received);
}

void ListDownload::flush()
{
    // Happens when onFinished() flushed first or the lines were cleared before the queued call
    // ran.
    if (m_pending.isEmpty())
        return;
    m_c.lbHost->addItems(m_pending);
    m_pending.clear();
    ListBox::selectLast(m_c.lbHost);
}

void ListDownload::onFinished(const QString& error, const QString& note)
{
    // Before the check below, so the last lines are in the box even when nothing is reported.
    flush();
    if (!m_state.DownloadActive)
        return;   // cancelled meanwhile
    m_state.DownloadActive = false;
    if (!note.isEmpty()) {
        m_c.Statusbar->setText(note);   // cut
        ListBox::add(m_c.lbReturn, note);
        return;
    }
    if (!error.isEmpty()) {
        // An HTTP error arrives here with the text already shown, so comparing is enough. A socket
        // error arrives in other words than the status line used, hence the flag.
        if (!m_socketFailed && error != m_saidError) {
            m_c.Statusbar->setText(error);
            ListBox::add(m_c.lbReturn, error);
        }
        return;
    }
    QString text = QStringLiteral("Connection closed...") + QString::number(m_state.BytesReceived)
        + QStringLiteral(" bytes received.");
    if (m_fetch->lineWasCut())
        text += QStringLiteral(" Lines longer than %1 characters were cut.").arg(HttpListReader::MaxLineLength);
    m_c.Statusbar->setText(text);
}

void ListDownload::stop()
{
    // A flush still queued then finds nothing to add. The fetch emits no finished() when stopped
    // from here, so DownloadActive has to be cleared by hand.
    m_pending.clear();
    m_fetch->stop();
    m_state.DownloadActive = false;
}
