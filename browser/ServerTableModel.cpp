/*
 * Keeps one probe result per listed server and turns it into what a view asks for, cell by cell.
 * data() tries the row's look first, then the lock and country marks, then tips, and last the
 * column's own text or sort key from ServerColumns, worked out on the cell that cellOf() fills.
 * Results enter through reset(), append() and update(); update() goes through put(), which also
 * carries a server's last answer over to a row that is now down. Hop counts, favourites, joins,
 * buddies and ping history are kept beside the rows, so a reset leaves them alone, and their
 * setters signal the columns that show them.
 */
#include "ServerTableModel.h"
#include "serverlist/ServerAddress.h"
#include <QElapsedTimer>
#include <QTimer>
#include <limits>
#include "LockIcon.h"
#include "state/PlainTip.h"
#include <QDateTime>
#include <QColor>
#include <QHostAddress>
#include <QFont>
#include <QPalette>

// An answered row gives its server's name rather than a state word, and a duplicate gives nothing.
// A refusal is told before attempts are counted, so three unanswered queries read "down: no answer
// to 3 queries" only when the host did not refuse.
QString ServerTableModel::stateText(const ProbeResult& r)
{
    switch (r.state) {
    case ProbeResult::State::Queued: return QStringLiteral("waiting");
    case ProbeResult::State::Probing: return QStringLiteral("asking\u2026");
    case ProbeResult::State::Down:
        if (r.refused)
            return QStringLiteral("down: the host says no server listens on that port");
        return r.queryAttempts == 1 ? QStringLiteral("down: no answer to its query")
                                    : QStringLiteral("down: no answer to %1 queries").arg(r.queryAttempts);
    case ProbeResult::State::BadAddress: return r.problem();
    case ProbeResult::State::Answered: return r.summary().name;
    case ProbeResult::State::Duplicate: return QString();
    }
    return QString();
}

// The leading :: picks the free function; without it this member would call itself without end.
QString ServerTableModel::plainTip(const QString& text) { return ::plainTip(text); }

// The first step with something to say ends the lookup, so the order here is the priority. An
// empty optional means "go on"; an optional holding an empty QVariant is an answer, and stops the
// lookup.
QVariant ServerTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int row = index.row(), column = index.column();
    if (role == DownRole)
        return isDown(row);
    if (const std::optional<QVariant> look = rowLook(row, column, role))
        return *look;
    if (role == Qt::TextAlignmentRole)
        return int(ServerColumns[column].alignment);
    if (const std::optional<QVariant> mark = markOf(row, column, role))
        return *mark;
    if (role == Qt::ToolTipRole)
        return tipOf(row, column);
    if (role != SortRole && role != Qt::DisplayRole && role != WordsRole)
        return {};
    const ServerColumn& c = ServerColumns[column];
    // The last argument asks for the previous ping as well, which a sort key has no use for.
    const ServerCell cell = cellOf(row, column, role != SortRole);
    // A sort key is the column's number if it has one, else its bytes, else its text in lower
    // case, so that text sorts without regard to case.
    if (role == SortRole && c.number)
        return c.number(cell);
    if (role == SortRole && c.bytes)
        return c.bytes(cell);
    const QString text = c.text(cell);
    return role == SortRole ? QVariant(text.toLower()) : QVariant(text);
}

// Order matters for the Name column's tip: a stale row tells of its age, then a down row of when
// it last answered, and only then come buddies. Returning nullopt leaves the role to the later
// steps of data().
std::optional<QVariant> ServerTableModel::rowLook(int row, int column, int role) const
{
    const ProbeResult& r = m_rows[row];
    const bool answered = r.state == ProbeResult::State::Answered;
    const bool down = isDown(row);
    // Rows still waiting, being asked or marked duplicate are grey too, since none of them counts
    // as answered.
    if (role == Qt::ForegroundRole && (down || !answered || r.stale))
        return QColor(Qt::gray);
    if (role == Qt::ToolTipRole && r.stale && column == Name) {
        const QString when = QDateTime::fromMSecsSinceEpoch(r.resultMs).toString(QStringLiteral("HH:mm:ss"));
        // Kept from before this program started, or from a refresh whose source failed.
        return plainTip(r.resultMs < m_startedMs
                            ? QStringLiteral("The result of %1, from the last run: F5 asks it again.").arg(when)
                            : QStringLiteral("The result of %1: its source could not be asked this time.").arg(when));
    }
    if ((role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) && down && r.seenMs > 0 && column == Name)
        return plainTip(QStringLiteral("%1: not answering now (%2). Its name, map and players as it gave them at %3.")
                            .arg(r.summary().name, stateText(r), seenText(r.seenMs)));
    // Looking for buddies walks the server's whole player list, so it is done only for the four
    // roles that can show them, and only for answered rows.
    const bool buddyRole = role == Qt::BackgroundRole || role == Qt::ToolTipRole || role == Qt::FontRole
        || role == Qt::AccessibleTextRole;
    if (!buddyRole || m_buddies.isEmpty() || !answered)
        return std::nullopt;
    const QStringList here = buddiesOn(r, m_buddies);
    if (here.isEmpty())
        return std::nullopt;
    // Said in words too, not by colour and weight alone.
    if (role == Qt::AccessibleTextRole && column == Name)
        return r.summary().name + QStringLiteral(", buddies here: ") + here.join(QStringLiteral(", "));
    // The background marks the whole row, whatever the column; the bold font, the tip and the
    // spoken text are for the name alone.
    if (role == Qt::BackgroundRole)
        return QColor(255, 244, 200);
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(column == Name);
        return f;
    }
    if (column == Name)
        return plainTip(QStringLiteral("Buddies here: ") + here.join(QStringLiteral(", ")));
    return std::nullopt;
}

// Marks for the lock and country columns, asked before tipOf(). Any other column gets nullopt.
std::optional<QVariant> ServerTableModel::markOf(int row, int column, int role) const
{
    const ProbeResult& r = m_rows[row];
    if (column == Lock && r.state == ProbeResult::State::Answered && r.summary().needPass) {
        // needPass is a set of bits. With both set the tip reads "Asks for a password to join, and
        // one to spectate"; without the play bit it speaks of spectating alone, and the icon is
        // told so too.
        const int needs = r.summary().needPass;
        if (role == Qt::DecorationRole)
            return LockIcon::icon(needs & StatusReply::Summary::PlayPassword);
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return needs & StatusReply::Summary::PlayPassword ? QStringLiteral("Asks for a password to join")
                    + (needs & StatusReply::Summary::SpectatorPassword ? QStringLiteral(", and one to spectate")
                                                                       : QString())
                                                              : QStringLiteral("Asks for a password to spectate");
        // Blanks only the drawn text. WordsRole is not caught here, so it still reaches the
        // column's own text in data().
        if (role == Qt::DisplayRole)
            return QString();   // the lock says it
    }
    if (column != Country)
        return std::nullopt;
    const CountryLookup::Country* c = countryOf(row);
    // Three cases: a country with a code, a lookup that found none (c set, code empty), and no
    // country data at all (c null). The last two have only a tip to give.
    if (c && !c->code.isEmpty()) {
        const QIcon flag = CountryLookup::flag(c->code);
        if (role == Qt::DecorationRole)
            return flag.isNull() ? QVariant() : QVariant(flag);
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return c->name;
    } else if (role == Qt::ToolTipRole) {
        if (c && r.ip.isLocalNetwork())
            return QStringLiteral("A local network's address: in no country (country:lan keeps these).");
        return c ? QStringLiteral("The country data does not know this address.") : CountryLookup::missingHint();
    }
    return std::nullopt;
}

// Tips for the columns that have no mark of their own. An empty QVariant means no tip.
QVariant ServerTableModel::tipOf(int row, int column) const
{
    const ProbeResult& r = m_rows[row];
    const bool answered = r.state == ProbeResult::State::Answered;
    if (column == Ping && answered && m_history.size() > 0) {
        // Compares with the refresh before this result's own time, so a history that already holds
        // this refresh does not compare the ping with itself. A jump of 0 gives no tip.
        const int before = m_history.before(r.address(), r.resultMs).pingMs;
        if (const int jump = PingHistory::jump(before, r.gamePingMs))
            return QStringLiteral("The ping %1 from %2 ms to %3 ms since the refresh before")
                .arg(jump > 0 ? QStringLiteral("rose") : QStringLiteral("fell"))
                .arg(before)
                .arg(r.gamePingMs);
    }
    if (column == Favorite) {
        // An address not in the hash gives an invalid QDateTime, which is how a server never
        // joined is told apart.
        const QDateTime played = m_recent.value(r.address());
        const QString when = played.isValid()
            ? QStringLiteral("Joined ") + played.toLocalTime().toString(QStringLiteral("d MMM, HH:mm"))
            : QString();
        if (isFavorite(row))
            return when.isEmpty() ? QStringLiteral("Favourite") : QStringLiteral("Favourite. ") + when;
        return when.isEmpty() ? QVariant() : QVariant(when);
    }
    // Only an answered server can be said to drop pings: for the others a missing echo proves
    // nothing about the network.
    if (column == Icmp && answered && r.icmpMs < 0)
        return QStringLiteral("No echo came back: the server or its network drops pings.");
    if (column == Icmp && r.jitterMs >= 0)
        return QStringLiteral("Echo times spread over %1 ms").arg(r.jitterMs);
    if (const HopResult* hops = column == Hops ? hopsFor(r.ip) : nullptr)
        return plainTip(hops->state == HopResult::State::Counted ? routeText(*hops) : hops->problem);
    return {};
}

QVariant ServerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(ServerColumns[section].title);
    if (role == Qt::ToolTipRole && section == Country && !(m_countries && m_countries->available()))
        return QString::fromUtf8(ServerColumns[section].tip) + QStringLiteral(". ") + CountryLookup::missingHint();
    // The test above has already returned if m_countries is null or has no data, so the pointer
    // can be used here. Keep the two in this order.
    if (role == Qt::ToolTipRole && section == Country)
        return QString::fromUtf8(ServerColumns[section].tip) + QStringLiteral(" (") + m_countries->source()
            + QStringLiteral("). Filter with country:de");
    if (role == Qt::ToolTipRole)
        return QString::fromUtf8(ServerColumns[section].tip);
    if (role == Qt::DecorationRole && section == Lock)
        return LockIcon::icon(true);
    if (role == Qt::AccessibleTextRole)
        return QString::fromUtf8(ServerColumns[section].word);
    return {};
}

// daysTo() counts midnights passed, not spans of 24 hours: an answer at 23:59 seen at 00:01
// already gets its date.
QString ServerTableModel::seenText(qint64 ms)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms);
    return when.toString(when.daysTo(QDateTime::currentDateTime()) >= 1 ? QStringLiteral("d MMM HH:mm")
                                                                        : QStringLiteral("HH:mm"));
}

// A down row is worth keeping only if it carries an earlier answer (seenMs above 0); otherwise it
// would overwrite a real answer with nothing. Rows without a key cannot be found again and are
// skipped.
void ServerTableModel::rememberAnswer(const ProbeResult& r)
{
    if (!r.key.isEmpty()
        && (r.state == ProbeResult::State::Answered || (r.state == ProbeResult::State::Down && r.seenMs > 0)))
        m_lastAnswers.insert(r.key, r);   // the key its source read: address() writes it anew
}

void ServerTableModel::reset(const QVector<ProbeResult>& rows)
{
    // Bounded: past a refresh of the cache's size, only the servers shown now are remembered.
    if (m_lastAnswers.size() > 2 * LastAnswersKept)
        m_lastAnswers.clear();
    // Must run before m_rows is replaced, as the outgoing rows hold the answers that put() looks
    // for when a server turns out to be down.
    for (const ProbeResult& r : std::as_const(m_rows))
        rememberAnswer(r);
    beginResetModel();
    m_rows = rows;
    m_duplicates = 0;
    for (const ProbeResult& r : m_rows)
        m_duplicates += r.state == ProbeResult::State::Duplicate;
    endResetModel();
}

void ServerTableModel::append(const QVector<ProbeResult>& rows)
{
    if (rows.isEmpty())
        return;
    // Qt takes the last row inclusively: 3 rows added to 10 are rows 10 to 12. An empty batch
    // would give a last row before the first, hence the return above.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size()) - 1);
    m_rows += rows;
    for (const ProbeResult& r : rows) {
        m_duplicates += r.state == ProbeResult::State::Duplicate;
        rememberAnswer(r);
    }
    endInsertRows();
}

// Replaces a row without a signal; both update() functions check the range first and emit
// afterwards.
void ServerTableModel::put(int row, const ProbeResult& result)
{
    // New minus old, so it has to come before the row is overwritten: a duplicate that becomes
    // answered gives 0 - 1, one fewer.
    m_duplicates += int(result.state == ProbeResult::State::Duplicate)
        - int(m_rows[row].state == ProbeResult::State::Duplicate);
    // The old row is kept first, so a server that goes straight from answered to down finds its
    // answer below.
    rememberAnswer(m_rows[row]);
    m_rows[row] = result;
    ProbeResult& now = m_rows[row];
    if (now.state != ProbeResult::State::Down || now.seenMs > 0)
        return;
    // Down now: what it last said stays, greyed, with when it said it.
    const auto last = m_lastAnswers.constFind(now.key);
    if (last == m_lastAnswers.constEnd())
        return;
    now.shareTexts(*last);
    // The time of the real answer is passed on through repeated failures: answered at 17:39, down
    // at 17:45 and again at 17:50, the row still says 17:39.
    now.seenMs = last->seenMs > 0 ? last->seenMs : last->resultMs;
}

void ServerTableModel::update(int row, const ProbeResult& result)
{
    if (row < 0 || row >= m_rows.size())
        return;
    put(row, result);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// Applies the results in the order given, so a row listed twice ends with the later one. Rows out
// of range are skipped. No signal goes out until every row is in place.
void ServerTableModel::update(const QVector<QPair<int, ProbeResult>>& rows)
{
    QVector<int> changed;
    changed.reserve(rows.size());
    for (const auto& [row, result] : rows) {
        if (row < 0 || row >= m_rows.size())
            continue;
        put(row, result);
        changed.append(row);
    }
    // One signal a run of neighbouring rows: a batch spread over a big table is a few rows of
    // it, not the span between them, for whoever sorts them again.
    std::sort(changed.begin(), changed.end());
    for (qsizetype k = 0; k < changed.size();) {
        qsizetype end = k + 1;
        // "<=" also takes in a row listed twice. Changed rows 7, 3, 4, 4 sort to 3, 4, 4, 7 and
        // give two signals: 3 to 4, and 7.
        while (end < changed.size() && changed[end] <= changed[end - 1] + 1)
            ++end;
        emit dataChanged(index(changed[k], 0), index(changed[end - 1], ColumnCount - 1));
        k = end;
    }
}

// One address may serve several rows, so the rows are searched for the changed addresses. One
// signal covers the span from the first to the last match, unchanged rows between them included.
void ServerTableModel::setHops(const QVector<HopResult>& results)
{
    if (results.isEmpty())
        return;
    QSet<IpAddress> changed;
    for (const HopResult& h : results) {
        HopResult& kept = m_hops[h.ip] = h;
        // A count that arrives without a time is stamped now; one that brings its own time keeps
        // it, so routeText() can tell when it was made.
        if (kept.state == HopResult::State::Counted && kept.countedMs == 0)
            kept.countedMs = QDateTime::currentMSecsSinceEpoch();
        changed.insert(h.ip);
    }
    int first = std::numeric_limits<int>::max(), last = -1;
    for (int row = 0; row < m_rows.size(); ++row)
        if (changed.contains(m_rows[row].ip)) {
            first = std::min(first, row);
            last = std::max(last, row);
        }
    if (last >= 0)
        emit dataChanged(index(first, Hops), index(last, Hops));
}

void ServerTableModel::forgetHops(const QVector<IpAddress>& addresses)
{
    for (const IpAddress& ip : addresses)
        m_hops.remove(ip);
    if (!addresses.isEmpty() && !m_rows.isEmpty())
        emit dataChanged(index(0, Hops), index(int(m_rows.size()) - 1, Hops));
}

// The pointer leads into m_hops: use it at once and do not hold it across setHops() or
// forgetHops(). A null address has no hops, even if one is stored under it.
const HopResult* ServerTableModel::hopsFor(const IpAddress& ip) const
{
    const auto it = m_hops.constFind(ip);
    return !ip.isNull() && it != m_hops.constEnd() ? &*it : nullptr;
}

QVector<HopResult> ServerTableModel::countedHops() const
{
    QVector<HopResult> out;
    for (const HopResult& h : m_hops)
        if (h.state == HopResult::State::Counted)
            out.append(h);
    return out;
}

QString ServerTableModel::routeText(const HopResult& h)
{
    if (h.route.isEmpty() && h.countedMs > 0)   // kept from an earlier run: the count alone
        return QStringLiteral("%1 hops, counted %2")
            .arg(h.hops)
            .arg(QDateTime::fromMSecsSinceEpoch(h.countedMs).toString(QStringLiteral("d MMM HH:mm")));
    QStringList lines;
    // Steps are numbered from 1 and padded to two places; a step with no address shows a star, so
    // a silent third hop reads " 3  *".
    for (int k = 0; k < h.route.size(); ++k) {
        const HopStep& step = h.route[k];
        lines << (!step.address.isNull()
                      ? QStringLiteral("%1  %2  %3 ms").arg(k + 1, 2).arg(step.address.toString()).arg(step.roundTripMs)
                      : QStringLiteral("%1  *").arg(k + 1, 2));
    }
    return lines.join(QLatin1Char('\n'));
}

void ServerTableModel::setBuddies(const QStringList& names)
{
    m_buddies.clear();
    // Blank names are dropped because an empty string is contained in every player's name and
    // would mark every server that has players.
    for (const QString& n : names)
        if (!n.trimmed().isEmpty())
            m_buddies << n.trimmed();
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

// Gives the players' names as the server wrote them, at most one for each buddy: the first that
// contains it. Buddy "ann" finds "[X]Anna".
QStringList ServerTableModel::buddiesOn(const ProbeResult& r, const QStringList& buddies)
{
    QStringList out;
    for (const QString& b : buddies)
        for (const auto& p : r.reply().players)
            if (p.name.contains(b, Qt::CaseInsensitive)) {
                out << p.name;
                break;
            }
    return out;
}

void ServerTableModel::setFavorites(const QSet<QString>& addresses)
{
    m_favorites = addresses;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Favorite), index(int(m_rows.size()) - 1, Favorite));
}

void ServerTableModel::setHistory(const PingHistory& history)
{
    m_history = history;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Ping), index(int(m_rows.size()) - 1, Ping));
}

void ServerTableModel::setRecent(const QHash<QString, QDateTime>& lastPlayed)
{
    m_recent = lastPlayed;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Favorite), index(int(m_rows.size()) - 1, Favorite));
}

QDateTime ServerTableModel::lastPlayed(int row) const { return m_recent.value(m_rows[row].address()); }

// Either form will do, since the set may hold the numeric address or the text as listed.
bool ServerTableModel::isFavorite(int row) const
{
    const ProbeResult& r = m_rows[row];
    return m_favorites.contains(r.address()) || m_favorites.contains(r.key);
}

// Takes the same path as SortRole in data(), so both give the same number. The row and column must
// be in range; neither is checked.
std::optional<qint64> ServerTableModel::sortNumber(int row, int column) const
{
    const ServerColumn& c = ServerColumns[column];
    if (!c.number)
        return std::nullopt;
    return c.number(cellOf(row, column, false));
}

// Fields that the column does not use are left null, false or -1, so a column's function can rely
// only on those filled for it here.
ServerCell ServerTableModel::cellOf(int row, int column, bool forText) const
{
    // What this column needs, and nothing more: the sort reads cells often.
    const ProbeResult& r = m_rows[row];
    const bool answered = r.state == ProbeResult::State::Answered;
    const bool down = r.state == ProbeResult::State::Down || r.state == ProbeResult::State::BadAddress;
    const bool favoriteColumn = column == Favorite;
    const int pingBefore = forText && column == Ping && m_history.size() > 0
        ? m_history.before(r.address(), r.resultMs).pingMs
        : -1;
    return ServerCell{r,
                      column == Hops ? hopsFor(r.ip) : nullptr,
                      favoriteColumn && isFavorite(row),
                      favoriteColumn && m_recent.contains(r.address()),
                      answered,
                      down,
                      down && r.seenMs > 0,
                      column == Country ? countryOf(row) : nullptr,
                      pingBefore};
}

// A bad address counts as down as well. Waiting rows and duplicates do not, though they are drawn
// grey.
bool ServerTableModel::isDown(int row) const
{
    const auto state = m_rows[row].state;
    return state == ProbeResult::State::Down || state == ProbeResult::State::BadAddress;
}

// The pointer is kept, not owned, so the lookup has to outlive its use here. The header is
// signalled too, as its tip names the data's source or says that it is missing.
void ServerTableModel::setCountries(CountryLookup* countries)
{
    m_countries = countries;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Country), index(int(m_rows.size()) - 1, Country));
    emit headerDataChanged(Qt::Horizontal, Country, Country);
}

// Null means there is no country data; an address the data does not place comes back as a country
// with an empty code, and markOf() words the two differently.
const CountryLookup::Country* ServerTableModel::countryOf(int row) const
{
    if (!m_countries || !m_countries->available())
        return nullptr;
    return &m_countries->country(m_rows[row].ip);
}
