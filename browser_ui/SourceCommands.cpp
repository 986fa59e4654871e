/*
 * Handles the commands that change where servers come from: the master list, the buddy names, a
 * pasted list address and the automatic refresh. Edits go to the session, the model or the sources
 * bar first, and the callbacks in m_p then tell the window, so its handlers find the new values in
 * place. The timer only asks for a refresh through the same callback as a pasted address does.
 */
#include "SourceCommands.h"
#include "SourcesBar.h"
#include "browser/RefreshSession.h"
#include "browser/ServerTableModel.h"
#include "serverlist/MasterQuery.h"
#include "widgets/Prompts.h"
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>

SourceCommands::SourceCommands(Parts parts, QObject* parent)
    : QObject(parent),
      m_p(std::move(parts)),
      m_autoTimer(new QTimer(this))
{
    connect(m_autoTimer, &QTimer::timeout, this, &SourceCommands::autoRefresh);
}

void SourceCommands::focusBox(QLineEdit* box)
{
    box->setFocus(Qt::ShortcutFocusReason);
    box->selectAll();
}

void SourceCommands::editMasters()
{
    // One "host:port" each, separated by commas or spaces; empty gives the three known masters back.
    const auto answer = prompts().input(m_p.window, QStringLiteral("Master servers (host:port, separated by commas):"),
                                        QStringLiteral("Master servers"),
                                        m_p.session->masters().join(QStringLiteral(", ")));
    // No value means cancelled and changes nothing, unlike an emptied box, which goes on to the
    // defaults.
    if (!answer)
        return;
    // A run of commas and spaces counts as one separator, so "a:1, b:2" gives two entries and no
    // blank one.
    QStringList list = answer->split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    if (list.isEmpty())
        list = MasterQuery::defaultMasters();
    m_p.session->setMasters(list);
    m_p.bar->useMasters->setChecked(true);
    m_p.changed();
}

void SourceCommands::editBuddies()
{
    const auto answer = prompts().input(m_p.window, QStringLiteral("Buddy names (separated by commas):"),
                                        QStringLiteral("Buddies"), m_p.model->buddies().join(QStringLiteral(", ")));
    if (!answer)
        return;
    // Split at commas only, so a name may contain spaces.
    m_p.model->setBuddies(answer->split(QLatin1Char(','), Qt::SkipEmptyParts));
    m_p.changed();
    m_p.filterChanged();
}

void SourceCommands::pasteListAddress()
{
    const QString text = QGuiApplication::clipboard()->text().trimmed();
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        // The clipboard can hold text of any length, so at most 2000 characters reach the box.
        m_p.bar->listUrl->setText(text.left(2000));
        m_p.bar->useList->setChecked(true);
        m_p.refresh(m_p.bar->sources());
        return;
    }
    focusBox(m_p.bar->listUrl);
    m_p.say(QStringLiteral("Copy the address of a server list (http://\u2026), then press the button again, or type "
                           "it in the List box and press Enter."));
}

void SourceCommands::applyAutoRefresh()
{
    // Starting a running timer begins its wait anew, so a change of minutes counts from now: 5
    // gives 5 * 60 * 1000 = 300000 ms, and the first refresh comes after that wait.
    if (m_p.bar->autoRefresh->isChecked())
        m_autoTimer->start(m_p.bar->autoMinutes->value() * 60 * 1000);
    else
        m_autoTimer->stop();
}

void SourceCommands::autoRefresh()
{
    // Never on top of a refresh already running; the next tick tries again.
    if (m_p.session->busy())
        return;
    if (m_p.bar->autoWhat->currentIndex() == 1) {
        // A set of sources made for this one refresh; the boxes in the bar keep the user's choice.
        BrowserSources favouritesOnly;
        favouritesOnly.useList = false;
        favouritesOnly.useFavorites = true;
        m_p.refresh(favouritesOnly);
        return;
    }
    m_p.refresh(m_p.bar->sources());
}
