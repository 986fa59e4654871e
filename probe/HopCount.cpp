/*
 * Traces the servers of a list one row after another, showing progress as it goes. run() brackets
 * the job with RunControls::begin and end, and countRow() raises the time-to-live until the target
 * answers, then stores the count in the matching records and the row's text. Events are handled
 * between requests, so CancelFlag and the closing state can change midway and both loops test
 * them.
 */
#include "HopCount.h"
#include "widgets/RunControls.h"
#include "state/AppSettings.h"
#include "widgets/MainControls.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "widgets/ListBox.h"
#include "state/IntervalTimer.h"
#include "state/Wait.h"
#include "net/EchoService.h"
#include "net/ZentrovaMod.h"
#include <QAction>
#include <algorithm>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

using namespace ZentrovaMod;

HopCount::HopCount(ProgramState& state, MainControls& controls, EchoService& echo)
    : m_state(state),
      m_c(controls),
      m_echo(echo)
{
}

void HopCount::run()
{
    if (prompts().message(m_c.window, QStringLiteral("This may take a long time.  Are you sure?"),
                          QStringLiteral("Are you sure?"), Prompts::Buttons::YesNo, Prompts::Icon::Question)
        != Prompts::Answer::Yes) {
        m_c.Statusbar->setText(QStringLiteral("Done..."));
        return;
    }
    RunControls::begin(m_c, RunControls::Run::HopCount);
    m_c.lbHops->setVisible(true);
    m_c.lbReturn->clear();
    m_c.Statusbar->setText(QStringLiteral("Counting Hops...."));

    int i = 0;
    m_c.Shape1->setVisible(true);
    m_c.Shape2->resize(0, m_c.Shape2->height());
    m_c.Shape2->setVisible(true);
    // A value left from an earlier cancel would end the loop before its first row.
    m_state.CancelFlag = 0;
    // The count is read afresh on each pass, as the list can change while countRow handles events.
    while (i <= m_c.List1->count() - 1 && m_state.CancelFlag == 0) {
        if (Wait::closing())
            return;
        countRow(i);
        ++i;
        // A refresh run meanwhile ("Fav Refresh" stays enabled) may have emptied the list.
        const int rows = std::max(m_c.List1->count(), i);
        // Dividing by at least i keeps the divisor above zero and the bar within its frame: at
        // width 200, 3 of 10 rows give 60, and a list emptied after 3 rows gives 200.
        m_c.Shape2->resize(static_cast<int>(static_cast<qint64>(m_c.Shape1->width()) * i / rows), m_c.Shape2->height());
    }
    if (Wait::closing())
        return;
    m_state.CancelFlag = 0;
    RunControls::end(m_c, RunControls::Run::HopCount);
    m_c.Statusbar->setText(QStringLiteral("Done..."));
}

int HopCount::countRow(int row)
{
    const int index = ListBox::itemData(m_c.List1, row);
    // The table is used from 1 to ServerCount; a row whose data lies outside that gets address 0.
    const qint32 recordAddress = (index >= 1 && index <= m_state.ServerCount) ? m_state.ServerTable[index].address : 0;
    m_c.txIPAddress->setText(LongToAddr(recordAddress));
    const qint32 target = AddrToLong(m_c.txIPAddress->text());
    const QByteArray payload = AppSettings::EchoPayload.toLatin1();
    int ttl = 1;
    m_echo.open();
    m_c.Timer1->setInterval(1000);
    m_state.SecondsCount = 0;
    // Whole ticks of the seconds counter lag real time by up to a second; the rule is about real
    // seconds since this server's start (two unanswered 2700 ms requests pass the five).
    QElapsedTimer sinceStart;
    sinceStart.start();
    const double limit = LeadingNumber(m_c.txTTL->text());
    EchoReply r;
    // Without a reply ttl stays put, so the same hop is asked again until the five seconds are
    // over. If hop 1 stays silent for two full timeouts, its star line comes at about 5400 ms, and
    // each later silent hop gets one request.
    do {
        r = m_echo.send(target, payload, clampTtl(ttl), EchoTimeoutMs);
        if (r.replied) {
            ListBox::add(m_c.lbReturn,
                         QStringLiteral("Trace Route: Hop %1 %2 time=%3 ms.")
                             .arg(ttl)
                             .arg(LongToAddr(r.address))
                             .arg(r.roundTripMs));
            ListBox::selectLast(m_c.lbReturn);
            ++ttl;
        }
        // Counted from the start of this server: past five seconds every pass moves on by one.
        if (sinceStart.elapsed() > StarAfterSeconds * 1000) {
            ListBox::add(m_c.lbReturn, QStringLiteral("Trace Route: Hop %1 *.*.*.* time=*** ms.").arg(ttl));
            ListBox::selectLast(m_c.lbReturn);
            ++ttl;
        }
        // Lets a cancel or a close come through before the condition below tests for it.
        Wait::doEvents();
    } while (!(ttl > limit || r.address == target || m_state.CancelFlag != 0 || Wait::closing()));
    m_c.Timer1->setInterval(0);
    // ttl has already moved past the last hop listed: a server answering at 5 within the first
    // five seconds leaves 6, so 5 is stored.
    const int hops = ttl - 1;

    const QString line = ListBox::text(m_c.List1, row);
    const bool favoriteRow = line.size() >= 6 && line[5] == QLatin1Char('*');
    // One address may have both favorite and ordinary records; only those of the row's own kind
    // take the count, duplicates included.
    for (int k = 1; k <= m_state.ServerCount; ++k) {
        ServerRecord& rec = m_state.ServerTable[k];
        if (rec.address == target && ((favoriteRow && rec.favorite == 1) || (!favoriteRow && rec.favorite == 0)))
            rec.hops = hops;
    }
    ListBox::setText(m_c.List1, row, ServerLine::withHops(line, hops));
    m_echo.close();
    return hops;
}
