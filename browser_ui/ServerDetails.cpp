/*
 * Shows one server's players, settings, ping graph and the age of that data. showServer() fills
 * the panel from what the caller already has and starts a one-second timer; takeAnswer() later
 * replaces the contents if the answer is for the same server, or stopAsking() ends the wait. Both
 * paths end in showAge(), which picks its wording from m_asking, m_dataTime and m_seen, so those
 * must be set before it is called. clear() returns to the state with no server.
 */
#include "ServerDetails.h"
#include "browser/DmFlags.h"
#include "PingGraph.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include "widgets/ElidedLabel.h"
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Numbers sort as numbers.
class NumericItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item outside a tree has no sort column to ask for, so column 0 stands in.
        const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        bool a = false, b = false;
        const qint64 x = text(c).toLongLong(&a), y = other.text(c).toLongLong(&b);
        // Both texts must be whole numbers to compare as such: 9 then comes before 10, where text
        // order would put "10" first. Otherwise the order is by text, ignoring case.
        if (a && b)
            return x < y;
        return text(c).toLower() < other.text(c).toLower();
    }
};
}

ServerDetails::ServerDetails(QWidget* parent)
    : QWidget(parent),
      m_heading(new ElidedLabel),
      m_age(new QLabel),
      m_players(new QTreeWidget),
      m_settings(new QTreeWidget),
      m_graph(new PingGraph),
      m_ageTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("details"));
    m_heading->setTextFormat(Qt::PlainText);
    m_age->setTextFormat(Qt::PlainText);
    m_heading->setObjectName(QStringLiteral("detailsHeading"));
    m_age->setObjectName(QStringLiteral("detailsAge"));
    m_players->setObjectName(QStringLiteral("players"));
    m_players->setAccessibleName(QStringLiteral("Players"));
    m_players->setHeaderLabels({QStringLiteral("Player"), QStringLiteral("Frags"), QStringLiteral("Ping")});
    m_players->setRootIsDecorated(false);
    m_players->setSortingEnabled(true);
    // Column 1 holds the frags, so the best player is on top until the user picks another column.
    m_players->sortByColumn(1, Qt::DescendingOrder);
    m_players->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_settings->setObjectName(QStringLiteral("settings"));
    m_settings->setAccessibleName(QStringLiteral("Server settings"));
    m_settings->setHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Value")});
    m_settings->header()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto* top = new QHBoxLayout;
    top->addWidget(m_heading, 1);
    top->addWidget(m_age);
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_players, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_settings, 1);
    right->addWidget(m_graph);
    lists->addLayout(right, 1);
    // The widgets were made without a parent; once the inner layouts join this one, the panel owns
    // them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->addLayout(top);
    layout->addLayout(lists, 1);

    m_ageTimer->setInterval(1000);
    connect(m_ageTimer, &QTimer::timeout, this, &ServerDetails::showAge);
    // Must come last, as it writes to the widgets set up above.
    clear();
}

void ServerDetails::takeAnswer(const ProbeResult& fresh)
{
    // The selection may have moved on while the answer was under way. The match is on addressText,
    // the same field showServer() stored.
    if (fresh.addressText != m_address)
        return;
    m_asking = false;
    // A failed probe only ends the asking: the players and settings already shown stay, and so
    // does their time.
    if (fresh.state == ProbeResult::State::Answered) {
        m_dataTime = QDateTime::currentDateTime();
        fill(fresh);
    }
    showAge();
}

void ServerDetails::stopAsking()
{
    m_asking = false;
    showAge();
}

void ServerDetails::historyChanged()
{
    // Without a history or an address the graph gets an empty list, which also removes the last
    // server's samples.
    m_graph->setSamples(m_history && !m_graphOf.isEmpty() ? m_history->samples(m_graphOf)
                                                          : QVector<PingHistory::Sample>());
}

void ServerDetails::clear()
{
    m_graphOf.clear();
    m_asking = false;
    m_ageTimer->stop();
    // With the address gone, a late answer for the server shown before no longer matches in
    // takeAnswer().
    m_address.clear();
    m_players->clear();
    m_settings->clear();
    m_graph->setSamples({});
    m_graph->hide();
    m_heading->setText(QStringLiteral("Select a server to see its players and settings."));
    m_age->clear();
}

void ServerDetails::showServer(const ProbeResult& server, bool asking)
{
    m_address = server.addressText;
    // Only an answered server gets a data time; an invalid one tells showAge() that there is no
    // current answer. A server that is down keeps the time it was last seen in m_seen instead, if
    // seenMs holds one.
    m_dataTime = server.state == ProbeResult::State::Answered ? QDateTime::currentDateTime() : QDateTime();
    m_seen = server.state == ProbeResult::State::Down && server.seenMs > 0
        ? QDateTime::fromMSecsSinceEpoch(server.seenMs)
        : QDateTime();
    fill(server);
    m_asking = asking;
    m_ageTimer->start();
    showAge();
}

void ServerDetails::fill(const ProbeResult& server)
{
    m_heading->setText((server.summary().name.isEmpty() ? server.addressText : server.summary().name)
                       + QStringLiteral("  \u2013  ") + server.address());
    // historyChanged() reads m_graphOf, so the address has to be set first.
    m_graphOf = server.address();
    historyChanged();
    m_graph->show();
    m_players->clear();
    for (const auto& p : server.reply().players) {
        auto* item = new NumericItem(m_players);
        item->setText(0, p.name);
        item->setText(1, QString::number(p.frags));
        item->setText(2, QString::number(p.ping));
        item->setTextAlignment(1, Qt::AlignRight);
        item->setTextAlignment(2, Qt::AlignRight);
    }
    m_settings->clear();
    for (const auto& [key, value] : server.reply().settings) {
        auto* item = new QTreeWidgetItem(m_settings, {key, value});
        // The key is matched in any case. When the value is a whole number, each flag name becomes
        // a child row with its text in the value column; otherwise just the raw value shows.
        if (key.compare(QLatin1String("dmflags"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 flags = value.toLongLong(&ok);
            if (ok)
                for (const QString& name : DmFlags::names(flags))
                    new QTreeWidgetItem(item, {QString(), name});
            item->setExpanded(true);
        }
    }
}

void ServerDetails::showAge()
{
    // The order of the cases matters. A down server with a seen time first reads "asking…", then,
    // after stopAsking(), "no answer now; …". While data is on show its age stays visible even
    // during asking.
    if (m_asking && !m_dataTime.isValid()) {
        m_age->setText(QStringLiteral("asking\u2026"));
        return;
    }
    if (!m_dataTime.isValid() && m_seen.isValid()) {
        m_age->setText(QStringLiteral("no answer now; players and settings as seen at %1")
                           .arg(m_seen.toString(QStringLiteral("HH:mm:ss"))));
        return;
    }
    if (!m_dataTime.isValid()) {
        m_age->setText(QStringLiteral("no answer"));
        return;
    }
    // Whole seconds: data from 12:00:00 reads "now" at first and "5 s ago" at 12:00:05. A clock
    // set back gives a negative number, which also reads "now".
    const qint64 s = m_dataTime.secsTo(QDateTime::currentDateTime());
    m_age->setText(QStringLiteral("Data from %1 (%2)")
                       .arg(m_dataTime.toString(QStringLiteral("HH:mm:ss")),
                            s < 1 ? QStringLiteral("now") : QStringLiteral("%1 s ago").arg(s)));
}
