/*
 * Turns the browser's menu and button actions into calls on the refresh session, the join flow and
 * the clipboard. An action first collects row numbers of the server model, from the selection or
 * from the sorted table, and most do nothing or say a hint when there are none. Results go to the
 * `say` callback, and `favoritesChanged` runs only when the session reports a change. The parts
 * are borrowed pointers that must outlive this object.
 */
#include "ServerCommands.h"
#include "BrowserActions.h"
#include "JoinFlow.h"
#include "RemoteConsole.h"
#include "ViewKeeper.h"
#include "browser/RefreshSession.h"
#include "browser/ServerSortModel.h"
#include "browser/ServerTableModel.h"
#include "widgets/Prompts.h"
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>

ServerCommands::ServerCommands(Parts parts, QObject* parent)
    : QObject(parent),
      m_p(std::move(parts))
{
}

QList<int> ServerCommands::selected() const { return m_p.view->selectedRows(); }

QList<int> ServerCommands::shown() const
{
    // Walks the sort model from top to bottom and maps back to model rows, since the session works
    // on those: if model row 7 is sorted first, the list starts with 7.
    QList<int> rows;
    for (int i = 0; i < m_p.sort->rowCount(); ++i)
        rows << m_p.sort->mapToSource(m_p.sort->index(i, 0)).row();
    return rows;
}

void ServerCommands::refreshSelected()
{
    // The busy check comes first, so during a refresh even the hint about an empty selection stays
    // unsaid.
    if (m_p.session->busy())
        return;
    const QList<int> rows = selected();
    if (rows.isEmpty()) {
        m_p.say(QStringLiteral("Select the servers to refresh first."));
        return;
    }
    m_p.session->refreshRows(rows);
}

// Null means there is nothing to act on: silently without a selection, with a message when the
// row's ip is null. `forWhat` ends that message, so "connect to" gives "… has no address to
// connect to."
const ProbeResult* ServerCommands::selectedServer(const QString& forWhat)
{
    const QList<int> rows = selected();
    if (rows.isEmpty())
        return nullptr;
    const ProbeResult& r = m_p.model->row(rows.first());
    if (r.ip.isNull()) {
        m_p.say(QStringLiteral("%1 has no address to %2.").arg(r.addressText, forWhat));
        return nullptr;
    }
    return &r;
}

void ServerCommands::join(bool spectate)
{
    const ProbeResult* r = selectedServer(QStringLiteral("connect to"));
    if (!r)
        return;
    // The message may come after this object is gone, so the callback holds a QPointer and checks
    // it before touching m_p.
    QPointer<ServerCommands> self(this);
    m_p.join->join(*r, spectate, [self](const QString& said) {
        if (self && !said.isEmpty())
            self->m_p.say(said);
    });
}

void ServerCommands::forgetPasswords()
{
    const QList<int> rows = selected();
    if (rows.isEmpty())
        return;
    // Guarded as in join(), but here an empty message is passed on too.
    QPointer<ServerCommands> self(this);
    m_p.join->forget(m_p.model->row(rows.first()).address(), [self](const QString& said) {
        if (self)
            self->m_p.say(said);
    });
}

void ServerCommands::openRemoteConsole()
{
    const ProbeResult* r = selectedServer(QStringLiteral("send commands to"));
    if (!r)
        return;
    // The window is the parent, so it deletes a console still there when it goes. show() does not
    // block, which leaves the browser usable beside it.
    auto* console = new RemoteConsole(r->endpoint(), r->summary().name.isEmpty() ? r->address() : r->summary().name,
                                      *m_p.secrets, m_p.window);
    // The pointer itself must be set, even when the function it points to is empty. The hook runs
    // before the console is shown.
    if (*m_p.consoleOpened)
        (*m_p.consoleOpened)(*console);
    console->show();
    console->commandBox()->setFocus();
}

void ServerCommands::addServer()
{
    const std::optional<QString> text = prompts().input(
        m_p.window, QStringLiteral("Server address or name, with :port where it is not 27910:"),
        QStringLiteral("Add server"), QString());
    // Cancel gives no value and OK on a blank box gives blank text; both end here without a word.
    if (!text || text->trimmed().isEmpty())
        return;
    bool changed = false;
    QString problem;
    const QString said = m_p.session->addServer(*text, &changed, &problem);
    // A problem is shown in a box that must be answered, and the status line and favourites are
    // left alone.
    if (!problem.isEmpty()) {
        prompts().ok(m_p.window, problem, Prompts::Icon::Exclamation);
        return;
    }
    m_p.say(said);
    if (changed)
        m_p.favoritesChanged();
}

void ServerCommands::addFavorite()
{
    const QList<int> rows = selected();
    if (rows.isEmpty())
        return;
    bool changed = false;
    m_p.say(m_p.session->addFavorites(rows, &changed));
    if (changed)
        m_p.favoritesChanged();
}

void ServerCommands::removeFavorite()
{
    const QList<int> rows = selected();
    if (rows.isEmpty())
        return;
    bool changed = false;
    const QString text = m_p.session->removeFavorites(rows, &changed);
    if (!text.isEmpty())
        m_p.say(text);
    if (changed)
        m_p.favoritesChanged();
}

void ServerCommands::copyAddress()
{
    QStringList addresses;
    for (int row : selected())
        addresses << m_p.model->row(row).address();
    if (addresses.isEmpty())
        return;
    // One address per line on the clipboard, but commas in the status line, which has a single
    // line: two servers give "Copied a, b."
    QApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')));
    m_p.say(QStringLiteral("Copied %1.").arg(addresses.join(QStringLiteral(", "))));
}

void ServerCommands::countHopsShown() { m_p.session->countHops(shown()); }

void ServerCommands::countHopsSelected()
{
    const QList<int> rows = selected();
    if (rows.isEmpty()) {
        m_p.say(QStringLiteral("Select the servers to count the hops of first."));
        return;
    }
    m_p.session->countHops(rows);
}

void ServerCommands::saveForMatcher()
{
    if (const QString said = BrowserActions::saveForMatcher(*m_p.session, shown(), m_p.window); !said.isEmpty())
        m_p.say(said);
}

void ServerCommands::compareWithGroup()
{
    BrowserActions::compareWithGroup(*m_p.session, m_p.window, *m_p.matcherShown);
}
