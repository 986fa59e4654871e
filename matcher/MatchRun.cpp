/*
 * Adds a player to the lists and measures the servers one after another for that player, all in
 * one blocking call. Between steps it lets waiting events run, which keeps the window alive and
 * lets a cancel be noticed. A server that answered shows a quick text in its row; at the end the
 * grid is filled again from the records. Players and servers are counted from 1.
 */
#include "MatchRun.h"
#include "state/AppSettings.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "state/IntervalTimer.h"
#include "state/Wait.h"
#include "net/EchoService.h"
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

MatchRun::MatchRun(ProgramState& state, const MatchControls& controls, EchoService& echo)
    : m_state(state),
      m_w(controls),
      m_echo(echo)
{
}

void MatchRun::run()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_w.Image1->show();
    m_w.Image2->show();
    m_w.Timer2->setInterval(1000);
    *m_w.running = true;
    // Events run during the measuring, so a click here could otherwise start a second run inside
    // the first.
    for (QWidget* w : {static_cast<QWidget*>(m_w.cmdPing), static_cast<QWidget*>(m_w.cmdSort),
                       static_cast<QWidget*>(m_w.cmdSave), static_cast<QWidget*>(m_w.fraCalcs)})
        w->setEnabled(false);

    const int P = ++m_state.PlayerCount;
    // Must come before layoutGrid: probe writes to row s for server s, and the hidden number
    // column used for sorting moves when the grid grows.
    m_w.restoreServerOrder();
    // One entry more than the count, as index 0 is not used for a player.
    m_state.PlayerNames.resize(static_cast<size_t>(P) + 1);
    m_state.PlayerRecords.resize(static_cast<size_t>(P) + 1,
                                 std::vector<ServerRecord>(static_cast<size_t>(m_state.MatchServerCount) + 1));
    m_w.layoutGrid(true);
    m_w.fillGrid(MatchFactor::Mode::HopsFirst);
    m_w.hideIndexColumn();
    *m_w.cancel = false;
    Wait::doEvents();

    for (int s = 1; s <= m_state.MatchServerCount && !*m_w.cancel && !Wait::closing(); ++s)
        probe(s);
    if (Wait::closing())
        return;

    m_w.lblStatus->setText(QString());
    if (!*m_w.cancel) {
        const auto answer = prompts().input(m_w.window, QStringLiteral("Give me your name:"), QStringLiteral("Name"),
                                            QString());
        QString name = answer.value_or(QString());
        if (name.isEmpty() || name == QString(QChar(0)))
            name = QStringLiteral("Unknown");
        m_state.PlayerNames[P] = ServerLine::fixed(name, 15);
    }
    m_w.layoutGrid(false);
    m_w.fillGrid(MatchFactor::Mode::HopsFirst);
    if (!*m_w.cancel) {
        m_w.hideIndexColumn();
        m_w.cmdSave->setVisible(true);
    }
    QApplication::restoreOverrideCursor();
    for (QWidget* w : {static_cast<QWidget*>(m_w.cmdPing), static_cast<QWidget*>(m_w.cmdSort),
                       static_cast<QWidget*>(m_w.cmdSave), static_cast<QWidget*>(m_w.fraCalcs)})
        w->setEnabled(true);
    m_w.Timer2->setInterval(0);
    for (QLabel* image : {m_w.Image1, m_w.Image2, m_w.Image3, m_w.Image4})
        image->hide();
    *m_w.running = false;
    *m_w.cancel = false;
}

void MatchRun::probe(int s)
{
    const int P = m_state.PlayerCount;
    const qint32 target = m_state.PlayerRecords[1][s].address;
    const QByteArray payload = AppSettings::EchoPayload.toLatin1();
    m_echo.open();
    Wait::doEvents();

    const EchoSeries series = echoSeries(m_echo, target, payload, PingTtl, PingTimeoutMs, 3, [this] {
        m_w.lblStatus->setText(QStringLiteral("Pinging"));
        Wait::doEvents();
    });
    const double average = series.averageMs;
    EchoReply last = series.last;

    int hops = 0;
    if (average > 0) {
        int ttl = 1;
        m_state.SecondsCount = 0;
        m_w.Timer1->setInterval(1000);
        do {
            m_w.lblStatus->setText(QStringLiteral("Counting Hops"));
            last = m_echo.send(target, payload, clampTtl(ttl), HopTimeoutMs);
            // Any reply raises the ttl, the target's own included, hence the minus one below: a
            // target answering at ttl 4 leaves 5, so 4 hops. A silent hop is asked again with the
            // same ttl until SecondsCount passes the limit; after that every pass raises it, up to
            // the bound of 250.
            if (last.replied)
                ++ttl;
            if (m_state.SecondsCount > HopSecondsLimit)
                ++ttl;
            Wait::doEvents();
        } while (last.address != target && ttl <= 250 && !*m_w.cancel && !Wait::closing());
        hops = ttl - 1;
        m_w.Timer1->setInterval(0);
    }
    // The last echo decides, from the hop count if there was one, otherwise from the series.
    // Without a reply the new player's record stays as it was created.
    if (last.replied) {
        m_w.setRunCell(s, MatchFactor::runCellText(hops, average));
        ServerRecord& r = m_state.PlayerRecords[P][s];
        r.hops = hops;
        r.ping = ServerLine::roundHalfEven(average);
    }
    m_echo.close();
    Wait::doEvents();
}
