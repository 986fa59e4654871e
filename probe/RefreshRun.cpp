/*
 * Carries out one refresh: it fetches the server list unless only favourites are wanted, then
 * measures the favourites and after them the list's servers, first by echo and, where that is
 * quick enough, by game query. download() pumps the event loop while it waits, so a cancel or a
 * closing window takes effect in the middle of it. An Answer links download() to run(): None lets
 * both lists be measured, Yes the favourites alone, and No ends the run there. CancelFlag stops
 * the measuring between two entries, while closing makes the run return without its usual ending.
 */
#include "RefreshRun.h"
#include "widgets/RunControls.h"
#include "Q2Query.h"
#include "state/AppSettings.h"
#include "widgets/PaintThrottle.h"
#include "widgets/MainControls.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "widgets/ListBox.h"
#include "state/Wait.h"
#include "net/DsSocket.h"
#include "net/EchoService.h"
#include "net/ZentrovaMod.h"
#include "serverlist/ListDownload.h"
#include "serverlist/ServerLookup.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <cmath>

using namespace ZentrovaMod;

RefreshRun::RefreshRun(ProgramState& state, MainControls& controls, ListDownload& download, EchoService& echo)
    : m_state(state),
      m_c(controls),
      m_download(download),
      m_echo(echo)
{
}

// Whatever is not Yes counts as No. None never comes from here, so it keeps meaning that the user
// was not asked.
RefreshRun::Answer RefreshRun::askContinue()
{
    const auto a = prompts().message(m_c.window, QStringLiteral("Do you want to continue trying favorites?"),
                                     AppSettings::ProgramTitle, Prompts::Buttons::YesNo, Prompts::Icon::Question);
    return a == Prompts::Answer::Yes ? Answer::Yes : Answer::No;
}

void RefreshRun::setBusy()
{
    RunControls::begin(m_c, RunControls::Run::Refresh);
    m_c.lbHops->setVisible(false);
}

// The status bar keeps the text that tells of the failure. FavOnly needs no reset, since run()
// comes here only after finding it false.
void RefreshRun::stopAfterNo()
{
    RunControls::end(m_c, RunControls::Run::Refresh);
    m_state.CancelFlag = 0;
}

void RefreshRun::endRun()
{
    m_c.Statusbar->setText(QStringLiteral("Done..."));
    RunControls::end(m_c, RunControls::Run::Refresh);
    // While FavOnly is true run() skips the download, and while CancelFlag is set measureEach()
    // measures nothing, so neither may stay behind for the next run.
    m_state.FavOnly = false;
    m_state.CancelFlag = 0;
}

// True means that the run may go on and look at `answer`, not that a list arrived.
bool RefreshRun::download(Answer& answer)
{
    m_c.Statusbar->setText(QStringLiteral("Retreiving List...."));
    Wait::doEvents();
    m_c.lbHost->clear();
    m_state.BytesReceived = 0;
    // Read once: the download carries this value, and checks every redirect on it.
    const ListAddress address = ListAddress::read(m_c.Text1->currentText());
    m_state.ListUrl = address.text;
    if (!address.valid()) {
        prompts().ok(m_c.window, QStringLiteral("Invalid URL supplied."));
        answer = askContinue();
        return true;
    }
    if (const auto err = m_download.connectToList(address)) {
        prompts().ok(m_c.window,
                     QStringLiteral("Error connecting to host") + QLatin1Char('\r') + QString::number(err->number)
                         + QLatin1Char(':') + err->description);
    }
    DsSocket* s = m_c.dsSocket1;
    bool cancelled = false;
    do {
        // Sleeps until an event comes instead of spinning; the conditions below are looked at
        // again after each wake-up.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (Wait::closing())
            return false;
        if (m_state.CancelFlag != 0) {
            // A stalled list server must not keep the run busy: "Cancel" ends the download too.
            m_download.stop();
            m_c.lbHost->clear();   // nothing of a cancelled list is used: free it now
            cancelled = true;
            break;
        }
        if (s->SocketState() == DsSocket::ConnectFailed) {
            prompts().ok(m_c.window, QStringLiteral("problem getting list of server"));
            m_c.Statusbar->setText(QStringLiteral("Problem getting list from server"));
            answer = askContinue();
            if (answer == Answer::No)
                return true;
            break;
        }
    } while (m_state.DownloadActive);

    // Yes means the question was already put after a failed connection, so it is not put twice. A
    // cancelled download leaves `answer` as it is, and the set CancelFlag then keeps measureEach()
    // from measuring.
    if (!cancelled && m_c.lbHost->count() == 0 && answer != Answer::Yes) {
        prompts().ok(m_c.window, QStringLiteral("No sites from web source list"));
        m_c.Statusbar->setText(QStringLiteral("No sites from web source list"));
        answer = askContinue();
    }
    return true;
}

void RefreshRun::run()
{
    // Lives until run() returns, by whichever path.
    const PaintThrottle frames(m_c.List1->parentWidget());   // the window's client area
    m_c.List1->clear();
    m_c.lbHost->clear();
    m_c.lbReturn->clear();
    m_c.Label14->setText(QStringLiteral("0"));
    setBusy();
    Answer answer = Answer::None;
    m_state.clearServerTable();

    if (m_state.FavOnly) {
        // Not a reply from the user: any value but None keeps measureList() from running below,
        // and the test that stops the run on No is in the other branch.
        answer = Answer::No;
    } else {
        if (!download(answer))
            return;
        if (answer == Answer::No) {
            stopAfterNo();
            return;
        }
    }

    m_c.Statusbar->setText(QStringLiteral("Pinging...."));
    m_c.Label14->setText(QString::number(m_c.lbHost->count()));
    Wait::doEvents();
    m_c.Shape1->setVisible(true);
    m_c.Shape2->resize(0, m_c.Shape2->height());
    m_c.Shape2->setVisible(true);

    if (!measureFavorites())
        return;
    // After a Yes the downloaded list is left out, even if lbHost holds some entries.
    if (answer == Answer::None && !measureList())
        return;
    if (Wait::closing())
        return;
    endRun();
}

bool RefreshRun::measureFavorites() { return measureEach(m_c.lbFav, true); }

bool RefreshRun::measureList() { return measureEach(m_c.lbHost, false); }

bool RefreshRun::measureEach(QListWidget* list, bool favorite)
{
    const int total = list->count();
    int ipv6 = 0;
    // The count is read again on each turn, because events handled during a measurement may change
    // the list. `total` stays as it was at the start, and is at least 1 inside the loop, so the
    // division below never meets a zero.
    for (int i = 0; i <= list->count() - 1 && m_state.CancelFlag == 0;) {
        if (Wait::closing())
            return false;
        const QString entry = ListBox::text(list, i);
        if (isIpv6(entry))
            ++ipv6;
        else
            measure(entry, favorite);
        ++i;
        // i already counts the entry just done, so the last one fills the bar: with a width of 300
        // and 50 servers, the tenth gives 300 * 10 / 50 = 60. The product is taken in 64 bits so
        // that it cannot overflow.
        if (!favorite)   // the bar follows the list's servers
            m_c.Shape2->resize(static_cast<int>(static_cast<qint64>(m_c.Shape1->width()) * i / total),
                               m_c.Shape2->height());
    }
    // Told once per list rather than per entry, and after a cancel too, with the number met so
    // far.
    sayIpv6Skipped(ipv6, favorite ? QStringLiteral("favourite") : QStringLiteral("list server"),
                   favorite ? QStringLiteral("favourites") : QStringLiteral("list servers"));
    return true;
}

// This window's lists hold four-byte addresses: the browser asks IPv6 servers.
bool RefreshRun::isIpv6(const QString& entry)
{
    return ServerAddress::literal(ServerAddress::split(TrimSpaces(entry)).host).isV6();
}

void RefreshRun::sayIpv6Skipped(int count, const QString& one, const QString& many)
{
    if (count == 0)
        return;
    ListBox::add(m_c.lbReturn,
                 (count == 1 ? QStringLiteral("1 IPv6 ") + one : QStringLiteral("%1 IPv6 ").arg(count) + many)
                     + QStringLiteral(" skipped: only the server browser asks IPv6 servers"));
    ListBox::selectLast(m_c.lbReturn);
}

void RefreshRun::measure(const QString& entry, bool favorite)
{
    const ServerAddress::Entry e = ServerAddress::resolve(entry, *m_c.dsSocket2, m_c.lbReturn);
    // The box is more than a display: the echo, the query and the stored record all take the
    // address back from it.
    m_c.txIPAddress->setText(e.host);

    m_echo.open();
    const qint32 address = AddrToLong(m_c.txIPAddress->text());
    const quint8 ttl = clampTtl(LeadingNumber(m_c.txTTL->text()));
    Wait::doEvents();

    const QByteArray payload = AppSettings::EchoPayload.toLatin1();
    const int requests = m_c.mnuqp[1]->isChecked() ? 3 : 1;
    const EchoSeries series = echoSeries(m_echo, address, payload, ttl, EchoTimeoutMs, requests);
    const bool ok = series.answered > 0;
    const EchoReply& last = series.last;
    const double average = series.averageMs;
    const QString addressText = TrimSpaces(m_c.txIPAddress->text());
    // Cut, not rounded: an average of 46.7 ms reads 46 in the reply lines. The record's ping is
    // worked out separately, from the average itself.
    const QString wholeMs = QString::number(static_cast<qint64>(std::trunc(average)));

    // Both are needed: an answered echo does not help when series.last holds a status other than
    // Success, and that status is the code shown.
    if (!ok || last.status != IpStatus::Success) {
        ListBox::add(m_c.lbReturn,
                     QStringLiteral("Reply from ") + addressText + QStringLiteral(": Failed code = ")
                         + QString::number(last.status));
        ListBox::selectLast(m_c.lbReturn);
    } else if (average <= LeadingNumber(m_c.Text4->text())) {
        // Only a server whose average is within the number typed in Text4, or equal to it, is sent
        // the game query.
        const int stage = Q2Query::probeVersion(m_state, *m_c.dsSocket2, *m_c.Timer1, addressText,
                                                ServerAddress::portNumber(e.port));
        const QString version = Q2Query::versionText(stage);
        // ReplyText is shared by all queries and holds what the probing left there, so it is
        // decoded after probeVersion() and before the next entry's query.
        const Q2Query::Summary summary = Q2Query::decodeSummary(m_state.ReplyText);
        ListBox::add(m_c.lbReturn,
                     (favorite ? QStringLiteral("Reply from Fav ") : QStringLiteral("Reply from ")) + addressText
                         + QStringLiteral(": time =") + wholeMs + QStringLiteral("ms. TTL=") + m_c.txTTL->text());
        const QString line = ServerLine::build(average, favorite, addressText + QLatin1Char(':') + e.port, summary.name,
                                               version, summary.map, summary.players);
        ServerRecord record;
        record.address = AddrToLong(m_c.txIPAddress->text());
        record.port = ServerAddress::portNumber(e.port);
        record.ping = ServerLine::roundHalfEven(average);
        record.hops = 0;
        record.name = ServerLine::fixed(summary.name, ServerLine::NameWidth);
        record.version = ServerLine::fixed(version, ServerLine::VersionWidth);
        record.favorite = favorite ? 1 : 0;
        m_state.appendServer(record);
        const int row = ListBox::addSorted(m_c.List1, line);
        // The list is sorted, so a row's place says nothing about its record. ServerCount, read
        // after appendServer(), is kept with the row to tie the two together.
        ListBox::setItemData(m_c.List1, row, m_state.ServerCount);
        ListBox::selectLast(m_c.lbReturn);
    } else {
        // Over the limit: the time is reported, but the server gets no row in List1 and no record.
        ListBox::add(m_c.lbReturn,
                     QStringLiteral("Reply from ") + addressText + QStringLiteral(": time =") + wholeMs
                         + QStringLiteral("ms. TTL=") + m_c.txTTL->text());
    }
    // All three branches come through here, so the open() above is matched for each entry.
    m_echo.close();
    Wait::doEvents();
}
