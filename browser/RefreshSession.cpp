/*
 * Runs a browser refresh from finding servers to the closing status line. The sources name servers
 * through take(): the first batch replaces the table, later ones join it. The probe engine's
 * results are gathered by engine index and written to the rows by flush(), a frame at a time.
 * m_started tells whether a first batch has come, and m_probing whether the engine works for the
 * rows rather than for the details pane. A refresh closes in onFinished() once engine and sources
 * are both done, whichever ends last. Hop counts take the same road through a second engine, and
 * favourites are read from and written to their file.
 */
#include "RefreshSession.h"
#include "RefreshSources.h"
#include "ServerTableModel.h"
#include "favorites/FavoritesFile.h"
#include "serverlist/ServerAddress.h"

#include "country/CountryLookup.h"
#include <QDateTime>
#include <QSet>
#include <QTimer>
#include <QUrl>

RefreshSession::RefreshSession(QObject* parent)
    : QObject(parent),
      m_rows(new ServerTableModel(this)),
      m_engine(new ProbeEngine(this)),
      m_hopEngine(new HopEngine(this)),
      m_sources(new RefreshSources(this)),
      m_frame(new QTimer(this))
{
    m_engine->setPolicy(m_sources->policy());
    m_rows->setCountries(&CountryLookup::system());
    // Results reach the rows once a frame: a refresh of thousands sorts and paints a batch at a
    // time, not a row at a time.
    m_frame->setObjectName(QStringLiteral("frame"));
    // Single shot: frameLater() arms it when there is something to bring to the rows, so an idle
    // session has no ticking timer.
    m_frame->setSingleShot(true);
    m_frame->setInterval(m_frameMs);
    connect(m_frame, &QTimer::timeout, this, &RefreshSession::flush);
    wireEngines();
    connect(m_sources, &RefreshSources::named, this, &RefreshSession::take);
    // The count may come before or after the first batch. Before it, the number is just kept, and
    // probe() makes the room once the rows are reset.
    connect(m_sources, &RefreshSources::expecting, this, [this](int servers) {
        m_expected = servers;
        if (m_started)
            makeRoom();
    });
    connect(m_sources, &RefreshSources::ended, this, &RefreshSession::sourcesEnded);
    connect(m_sources, &RefreshSources::problem, this, &RefreshSession::problem);
    connect(m_sources, &RefreshSources::said, this, &RefreshSession::said);
}

void RefreshSession::wireEngines()
{
    connect(m_engine, &ProbeEngine::serverFinished, this, &RefreshSession::onServerFinished);
    connect(m_engine, &ProbeEngine::progress, this, &RefreshSession::frameLater);
    connect(m_engine, &ProbeEngine::finished, this, &RefreshSession::onFinished);
    // Pings that come in after a server's answer bring its row up again for the next frame. An
    // index asked for the details pane alone is passed over, so the row keeps the pings it has.
    connect(m_engine, &ProbeEngine::echoesIn, this, [this](int index) {
        if (m_forDetailsOnly.contains(index))
            return;
        m_finishedRows.append(index);
        frameLater();
    });
    connect(m_engine, &ProbeEngine::echoesFinished, this, [this] {
        // The last pings are in: the status line no longer says they are coming.
        flush();
        // The exchange empties the held line, so it is said once. While something else is running
        // the line stays held, so as not to cover that work's own status.
        if (!m_summary.isEmpty() && !busy())
            emit said(std::exchange(m_summary, {}));
    });
    connect(m_hopEngine, &HopEngine::serverFinished, this, [this](int i) {
        m_hopsDone.append(m_hopEngine->result(i));
        frameLater();
    });
    connect(m_hopEngine, &HopEngine::finished, this, &RefreshSession::onHopsFinished);
}

RefreshSession::~RefreshSession() = default;

void RefreshSession::setSettings(const ProbeSettings& settings) { m_engine->setSettings(settings); }

const ProbeSettings& RefreshSession::settings() const { return m_engine->settings(); }

// m_probing is asked, not whether the probe engine runs: a query for the details pane alone runs
// the engine without making the session busy.
bool RefreshSession::busy() const { return m_probing || m_sources->running() || m_hopEngine->running(); }

// Nothing is stored here: busy() works the state out afresh, and this just tells listeners. The
// same value may be sent several times in a row.
void RefreshSession::setBusy(bool busy) { emit busyChanged(busy); }

int RefreshSession::serverCount() const { return m_rows->size() - m_rows->duplicates(); }

void RefreshSession::frameLater()
{
    // A waiting frame is not put off by later results, or a steady stream of them could hold back
    // flush() without end. With a 40 ms frame, results at 0, 10 and 30 ms all reach the rows at
    // about 40 ms.
    if (m_frame->isActive())
        return;
    // While first queries still go out, a frame's turn holds them up and they leave in a burst
    // after it, whose answers queue behind each other: fewer frames then.
    m_frame->start(m_engine->sendingFirstQueries() ? std::max(m_frameMs, 200) : m_frameMs);
}

// Takes the milliseconds one paint needed: 1 gives 20, raised to 40; 5 gives 100; 15 gives 300,
// cut to 200. A frame already waiting keeps its time, and the next frameLater() uses the new one.
void RefreshSession::setPaintCost(qint64 ms)
{
    // A frame's paint may take a twentieth of the time at most: 25 frames a second while painting
    // is cheap, fewer for a big window on a slow machine, and never fewer than 5.
    m_frameMs = static_cast<int>(std::clamp<qint64>(20 * ms, 40, 200));
}

void RefreshSession::refresh(const BrowserSources& src)
{
    if (busy())
        return;
    m_summary.clear();
    // What this refresh does not reach again stays in view from the last one, greyed.
    m_lastRows.clear();
    // Duplicates are left out: the row they repeat already stands for that server.
    for (int r = 0; r < m_rows->size(); ++r)
        if (m_rows->row(r).state != ProbeResult::State::Duplicate)
            m_lastRows.append(m_rows->row(r));
    // Reset before the sources are set going, because their signals lead to take() and
    // sourcesEnded(), which go by this flag to choose between replacing the rows and adding to
    // them.
    m_started = false;
    m_expected = 0;
    if (m_sources->begin(src, m_favoritesPath, m_recent)) {
        setBusy(true);
        emit progress(0, 0);
        emit said(QStringLiteral("Finding servers\u2026"));
    }
    m_sources->offerOwn();
}

void RefreshSession::setMasters(const QStringList& masters) { m_sources->setMasters(masters); }

// Both ways in for named servers: the first batch of a refresh starts the engine over, and any
// later one is added to the engine's list and to the end of the table.
void RefreshSession::take(const QVector<ServerTarget>& fresh, TargetPolicy::Origin origin)
{
    if (!m_started) {
        m_started = true;
        probe(fresh, origin);
        return;
    }
    // Joined to the refresh under way: new rows, probed after those already queued.
    m_probing = true;
    // The total before the add marks where the new targets begin. With 40 before and 43 after,
    // results 40 to 42 are appended as rows, in the engine's order.
    const int before = m_engine->total();
    m_engine->add(fresh, origin);
    QVector<ProbeResult> rows;
    for (int i = before; i < m_engine->total(); ++i)
        rows.append(m_engine->result(i));
    m_rows->append(rows);
    emit rowsJoined(before);
    setBusy(true);
}

void RefreshSession::probe(const QVector<ServerTarget>& addresses, TargetPolicy::Origin origin)
{
    // The pane's index and the m_rowOf entries point into the engine's old list. Left in place,
    // they would name other servers once the new list is in.
    dropDetails();   // the engine starts over
    m_rowOf.clear();
    QString error;
    // The table is replaced after a good start, so on an error the rows in view stay as they were.
    if (!m_engine->start(addresses, &error, origin)) {
        setBusy(false);
        emit problem(error);
        return;
    }
    QVector<ProbeResult> rows;
    rows.reserve(m_engine->total());
    for (int i = 0; i < m_engine->total(); ++i)
        rows.append(m_engine->result(i));
    // Sent while the old rows are still there, and rowsReplaced once the new ones are in:
    // listeners can act on both sides of the reset.
    emit aboutToReplaceRows();
    m_rows->reset(rows);
    emit rowsReplaced();
    makeRoom();
    // Set before the check below, since onFinished() returns early without it and the refresh
    // would get no closing line.
    m_probing = true;
    if (!m_engine->running()) {
        onFinished();
        return;
    }
    setBusy(true);
    onProgress(m_engine->finishedCount(), m_engine->total(), m_engine->answeredCount());
}

void RefreshSession::makeRoom()
{
    // 0 until a source has announced a count for this refresh.
    if (m_expected <= 0)
        return;
    m_engine->reserve(m_expected);
    m_rows->reserve(m_expected);
}

void RefreshSession::sourcesEnded()
{
    if (m_started) {
        // If the engine finished earlier, onFinished() turned back because a source was still
        // running, so it is called again here. If the engine still runs, its own finished signal
        // will lead there.
        if (!m_engine->running())
            onFinished();
        return;
    }
    setBusy(false);
    // No source named a server: the table is emptied, and then keepStaleRows() puts back the last
    // results of those sources that could not be asked.
    m_rows->reset({});
    keepStaleRows();
    emit said(m_sources->nothingFound());
}

void RefreshSession::flush()
{
    // flush() is also called directly, at the end of a run for instance. Stopping the timer keeps
    // a frame from following with nothing to bring.
    m_frame->stop();
    if (!m_hopsDone.isEmpty()) {
        m_rows->setHops(m_hopsDone);
        m_hopsDone.clear();
        if (m_hopEngine->running())
            showHopProgress();
    }
    if (!m_finishedRows.isEmpty()) {
        QVector<QPair<int, ProbeResult>> rows;
        rows.reserve(m_finishedRows.size());
        QVector<int> changed;
        // The list is emptied before any signal goes out, so an index added by a listener waits
        // for the next frame. An index may stand here twice, for its answer and for its pings;
        // both entries read the engine's current result.
        for (int i : std::exchange(m_finishedRows, {})) {
            rows.append({rowOf(i), m_engine->result(i)});
            changed.append(rowOf(i));
        }
        emit aboutToUpdateRows();
        m_rows->update(rows);
        emit rowsUpdated(changed);
    }
    // Progress is shown for the rows' queries; one made just for the details pane leaves the
    // status line alone.
    if (m_probing && m_engine->running())
        onProgress(m_engine->finishedCount(), m_engine->total(), m_engine->answeredCount());
}

void RefreshSession::onServerFinished(int index)
{
    if (index == m_detailsIndex) {
        // Cleared before the signal, so that a listener which asks for another server's details at
        // once does not have its new index wiped out.
        m_detailsIndex = -1;
        const ProbeResult& fresh = m_engine->result(index);
        takeFreshAnswer(rowOf(index), fresh);
        emit detailsAnswered(rowOf(index), fresh);
    }
    // remove() tells whether the index was in the set, and takes the mark off in the same step:
    // the next query of this server counts for its row again.
    if (m_forDetailsOnly.remove(index))
        return;   // the pane's answer: the row keeps its pings
    m_finishedRows.append(index);
    frameLater();
}

void RefreshSession::dropDetails()
{
    m_forDetailsOnly.clear();
    // A listener still waiting for details gets row -1 and an empty result, which ends its wait.
    // With no query pending nothing is sent.
    if (std::exchange(m_detailsIndex, -1) >= 0)
        emit detailsAnswered(-1, ProbeResult());
}

// Finds the engine's index for a table row, adding the server to the engine if it has none. Most
// work on single rows starts here, as the two numberings part once a kept row is asked again.
int RefreshSession::engineIndexOf(int row)
{
    for (auto it = m_rowOf.cbegin(); it != m_rowOf.cend(); ++it)
        if (it.value() == row)
            return it.key();
    const QString& text = m_rows->row(row).addressText;
    // An index equals its row unless m_rowOf says otherwise. Say the engine holds 100 targets and
    // row 120 is asked: it gets index 100, mapped to 120. Row 100 must then not take index 100 for
    // its own, even though it is below the total.
    if (row < m_engine->total() && !m_rowOf.contains(row) && m_engine->result(row).addressText == text)
        return row;
    // A row kept from an earlier refresh: the engine asks it as one more of its own, as it was
    // read when it came.
    const ProbeResult& kept = m_rows->row(row);
    // A row whose name was resolved is asked at that address; one without an address has its text
    // read again.
    ServerTarget target = kept.ip.isNull() ? ServerTarget::read(text) : ServerTarget::of(kept.endpoint());
    target.listedAs = text;
    if (!kept.key.isEmpty())
        target.key = kept.key;
    m_engine->add(QVector<ServerTarget>{target});
    // The new target is the last in the engine's list. The mapping lets its answer find the old
    // row and lets a second call reuse the index.
    const int index = m_engine->total() - 1;
    m_rowOf.insert(index, row);
    return index;
}

void RefreshSession::askDetails(int row)
{
    if (row < 0 || row >= m_rows->size())
        return;
    const int index = engineIndexOf(row);
    const auto state = m_engine->result(index).state;
    const bool onItsWay = state == ProbeResult::State::Queued || state == ProbeResult::State::Probing;
    // One index is kept, so a later request takes the place of an earlier one: detailsAnswered
    // then comes for the last server asked.
    m_detailsIndex = index;
    if (onItsWay)
        return;   // the refresh's answer serves the pane too
    // Marks the answer as the pane's: onServerFinished() takes its texts into the row, but not its
    // pings.
    m_forDetailsOnly.insert(index);
    m_engine->again({index}, false);
}

void RefreshSession::onProgress(int finished, int total, int answered)
{
    emit progress(finished, total);
    emit said(QStringLiteral("%1 of %2 queried, %3 answered").arg(finished).arg(total).arg(answered));
}

void RefreshSession::onFinished()
{
    // The last results must be in the rows before they are counted below.
    flush();
    // m_probing stays set here, so that the call from sourcesEnded() can still close the refresh.
    if (m_sources->running())
        return;   // a source is still to answer: its servers join this refresh
    if (!m_probing)
        return;   // only the details pane's query ended
    m_probing = false;
    setBusy(false);
    keepStaleRows();
    int answered = 0, down = 0;
    for (int r = 0; r < m_rows->size(); ++r) {
        const auto state = m_rows->row(r).state;
        // Each comparison adds 1 or 0. A row that is neither answered nor down, such as a
        // duplicate, adds to neither count.
        answered += state == ProbeResult::State::Answered;
        down += state == ProbeResult::State::Down || state == ProbeResult::State::BadAddress;
    }
    const int servers = serverCount();
    QString text = QStringLiteral("%1 %2: %3 answered, %4 down")
                       .arg(servers)
                       .arg(servers == 1 ? QStringLiteral("server") : QStringLiteral("servers"))
                       .arg(answered)
                       .arg(down);
    // keepStaleRows() has to run before this, as it leaves a note of its own about the rows it
    // kept.
    if (const QStringList notes = m_sources->takeNotes(); !notes.isEmpty())
        text += QStringLiteral(". ") + notes.join(QStringLiteral(". "));
    // Where the buddies play, said after every refresh that finds one.
    QStringList playing;
    for (int r = 0; r < m_rows->size(); ++r)
        for (const QString& who : ServerTableModel::buddiesOn(m_rows->row(r), m_rows->buddies()))
            playing << QStringLiteral("%1 on %2").arg(who, m_rows->row(r).summary().name);
    if (!playing.isEmpty())
        text += QStringLiteral(". Buddies playing: ") + playing.join(QStringLiteral(", "));
    if (!m_engine->echoProblem().isEmpty())
        text += QStringLiteral(". ") + m_engine->echoProblem();
    // Pings may fill in after the last status: said while they do, and the line said again after.
    m_summary.clear();
    if (const int hosts = m_engine->echoesPending(); hosts > 0) {
        // Held without the clause about pings still coming; the echoesFinished handler says it in
        // that form.
        m_summary = text;
        text += hosts == 1 ? QStringLiteral(". Pings still coming in from 1 host")
                           : QStringLiteral(". Pings still coming in from %1 hosts").arg(hosts);
    }
    emit said(text);
    emit refreshed(playing);
}

void RefreshSession::keepStaleRows()
{
    // One rule for every source: a server that a source named last time, and that source could
    // not be asked now, keeps its last result, greyed and with its age, instead of vanishing.
    QVector<ProbeResult> kept;
    qint64 oldest = 0;
    for (const ProbeResult& r : std::as_const(m_lastRows)) {
        if (!m_sources->keptBecauseFailed(r.key))
            continue;
        ProbeResult k = r;
        k.stale = true;
        kept.append(k);
        // 0 means no time yet, so the first kept row sets it. Rows from 12:05 and 12:01 give
        // 12:01.
        oldest = oldest == 0 ? k.resultMs : std::min(oldest, k.resultMs);
    }
    // Used up here: onFinished() also closes refreshRows(), and would otherwise append the same
    // rows a second time.
    m_lastRows.clear();
    if (kept.isEmpty())
        return;
    m_rows->append(kept);
    const QString when = oldest > 0 ? QDateTime::fromMSecsSinceEpoch(oldest).toString(QStringLiteral("HH:mm:ss"))
                                    : QStringLiteral("an earlier refresh");
    m_sources->note(kept.size() == 1 ? QStringLiteral("1 server kept from %1, greyed").arg(when)
                                     : QStringLiteral("%1 servers kept from %2, greyed").arg(kept.size()).arg(when));
}

void RefreshSession::refreshRows(const QList<int>& rows)
{
    if (busy() || rows.isEmpty())
        return;
    QVector<int> indices;
    for (int row : rows)
        indices << engineIndexOf(row);
    for (int index : indices)
        m_forDetailsOnly.remove(index);   // asked for the row now, the pane's or not
    // The indices were gathered first, because engineIndexOf() may itself add kept rows to the
    // engine. They stand in the order of `rows`, which the loop below relies on.
    m_engine->again(indices);
    for (int k = 0; k < rows.size(); ++k)
        m_rows->update(rows[k], m_engine->result(indices[k]));
    if (!m_engine->running())
        return;
    // Lets onFinished() close this run with a summary, as it does for a whole refresh.
    m_probing = true;
    setBusy(true);
}

// Brings the pane's answer into the row by way of a copy, in which the shared texts alone are
// replaced. The address is compared because the row number may by now belong to another server.
void RefreshSession::takeFreshAnswer(int row, const ProbeResult& fresh)
{
    // A details query that got no answer leaves the row's last known texts as they are.
    if (row < 0 || row >= m_rows->size() || m_rows->row(row).addressText != fresh.addressText
        || fresh.state != ProbeResult::State::Answered)
        return;
    ProbeResult r = m_rows->row(row);
    r.shareTexts(fresh);
    m_rows->update(row, r);
}

void RefreshSession::countHops(const QList<int>& rows)
{
    if (busy())
        return;
    // Each address once: the servers of one host share their path.
    QVector<IpAddress> addresses;
    QSet<IpAddress> seen;
    for (int r : rows) {
        // A null address means the name has not been resolved, so there is no host to count to.
        // Three servers on one host make one entry.
        const IpAddress& ip = m_rows->row(r).ip;
        if (!ip.isNull() && !seen.contains(ip)) {
            seen.insert(ip);
            addresses << ip;
        }
    }
    if (addresses.isEmpty()) {
        emit said(QStringLiteral("No server address is known yet: refresh first."));
        return;
    }
    QString error;
    if (!m_hopEngine->start(addresses, &error)) {
        emit said(error);
        return;
    }
    // Must be noted before setHops() below overwrites them with waiting entries: stop() gives
    // these counts back to hosts it did not reach.
    m_hopsBefore.clear();
    for (const IpAddress& ip : addresses)
        if (const HopResult* h = m_rows->hopsFor(ip))
            m_hopsBefore.insert(ip, *h);
    QVector<HopResult> waiting;
    for (int i = 0; i < m_hopEngine->total(); ++i)
        waiting.append(m_hopEngine->result(i));
    m_rows->setHops(waiting);
    if (!m_hopEngine->running())
        return;
    setBusy(true);
    showHopProgress();
}

void RefreshSession::showHopProgress()
{
    emit progress(m_hopEngine->finishedCount(), m_hopEngine->total());
    emit said(QStringLiteral("Counting hops: %1 of %2 servers done")
                  .arg(m_hopEngine->finishedCount())
                  .arg(m_hopEngine->total()));
}

void RefreshSession::onHopsFinished()
{
    // Brings the last counts into the rows before the closing line.
    flush();
    setBusy(false);
    int counted = 0;
    for (int i = 0; i < m_hopEngine->total(); ++i)
        counted += m_hopEngine->result(i).state == HopResult::State::Counted;
    // Hosts are counted, not rows: ten selected rows on four hosts end as "of 4 servers". With 3
    // of them counted, the line adds that 1 could not be.
    const int all = m_hopEngine->total();
    QString text = QStringLiteral("Hops counted for %1 of %2 %3")
                       .arg(counted)
                       .arg(all)
                       .arg(all == 1 ? QStringLiteral("server") : QStringLiteral("servers"));
    if (counted < all)
        text += QStringLiteral("; %1 could not be counted (the Hops column's tips say why)").arg(all - counted);
    emit said(text + QLatin1Char('.'));
}

void RefreshSession::stop()
{
    // Asked before anything is stopped, as busy() turns false on the way down.
    const bool was = busy();
    // The sources go first, so that they name no more servers to an engine about to be stopped.
    m_sources->stop();
    // Probe results still waiting for a frame are dropped, so the flush further down brings in hop
    // counts alone.
    m_finishedRows.clear();
    m_summary.clear();
    m_engine->stop();
    m_probing = false;
    dropDetails();
    if (m_hopEngine->running()) {
        const int done = m_hopEngine->finishedCount(), all = m_hopEngine->total();
        m_hopEngine->stop();
        // Counts that came in since the last frame are written first; the loop below then deals
        // with hosts still queued.
        flush();
        // Servers not reached get their earlier count back, or none: nothing is counted any more.
        QVector<HopResult> earlier;
        QVector<IpAddress> none;
        for (int i = 0; i < all; ++i) {
            const HopResult& h = m_hopEngine->result(i);
            if (h.state != HopResult::State::Queued)
                continue;
            if (m_hopsBefore.contains(h.ip))
                earlier.append(m_hopsBefore.value(h.ip));
            else
                none.append(h.ip);
        }
        m_rows->setHops(earlier);
        m_rows->forgetHops(none);
        setBusy(false);
        emit said(QStringLiteral("Stopped: hops counted for %1 of %2 servers.").arg(done).arg(all));
        return;
    }
    if (!was)
        return;
    setBusy(false);
    int done = 0;
    for (int r = 0; r < m_rows->size(); ++r) {
        ProbeResult row = m_rows->row(r);
        if (row.state == ProbeResult::State::Probing || row.state == ProbeResult::State::Queued) {
            // A server whose query was cut short goes back to Queued, as no answer is on its way
            // now. It is not counted as done.
            row.state = ProbeResult::State::Queued;
            m_rows->update(r, row);
        } else {
            ++done;
        }
    }
    emit said(QStringLiteral("Stopped: %1 of %2 queried.").arg(done).arg(m_rows->size()));
}

void RefreshSession::reloadFavorites()
{
    // By the server each names, however the file writes it and whichever source lists it.
    QSet<QString> set;
    // The file is read afresh on each call, which makes it the one record of favourites; the
    // model's set is derived from it. Whoever changes the file calls this afterwards.
    for (const auto& f : FavoritesFile::read(m_favoritesPath))
        set.insert(ServerAddress::endpointKey(f.address.trimmed()));
    m_rows->setFavorites(set);
}

QString RefreshSession::addFavorites(const QList<int>& rows, bool* changed)
{
    QSet<QString> have;
    for (const auto& f : FavoritesFile::read(m_favoritesPath))
        have.insert(f.address.trimmed().toLower());
    int added = 0;
    for (int row : rows) {
        const ProbeResult& r = m_rows->row(row);
        const QString address = r.address();
        // A row may be listed by name and also have a resolved address; being on file under either
        // is enough to skip it.
        if (have.contains(address.toLower()) || have.contains(r.addressText.toLower()))
            continue;
        const QString description = r.summary().name.isEmpty() ? address : r.summary().name;
        if (const WriteResult w = FavoritesFile::append(m_favoritesPath, {address, description}); !w.ok()) {
            emit problem(QStringLiteral("Could not save the favourites to ") + m_favoritesPath + QStringLiteral(": ")
                         + w.reason());
            // Each favourite is appended on its own, so those before the failure are already
            // saved, and the reload below shows them.
            break;
        }
        // Keeps a second selected row with the same address from being added twice.
        have.insert(address.toLower());
        ++added;
    }
    reloadFavorites();
    *changed = added > 0;
    return added ? QStringLiteral("%1 added to the favourites.").arg(added) : QStringLiteral("Already a favourite.");
}

// Inside this function the parameter `problem` hides the signal of that name: errors go back to
// the caller through the pointer, with an empty string returned, and nothing is emitted.
QString RefreshSession::addServer(const QString& text, bool* favoritesChanged, QString* problem)
{
    *favoritesChanged = false;
    const QString address = text.trimmed();
    const ServerAddress::Entry entry = ServerAddress::split(address);
    const bool named = ServerAddress::isName(entry.host);
    const int port = ServerAddress::portNumber(entry.port);
    // The host must be a well-formed name or a literal address, and the port between 1 and 65535:
    // 0 and 70000 are both refused.
    if (address.isEmpty() || address.contains(QLatin1Char(' '))
        || (!named && ServerAddress::literal(entry.host).isNull()) || port <= 0 || port > 65535) {
        *problem = QStringLiteral("\"%1\" is no server address: give an address or name, with \":port\" where it "
                                  "is not 27910.")
                       .arg(address);
        return QString();
    }
    bool known = false;
    // Endpoint keys are compared, not texts, so another spelling of the same server counts as
    // known.
    for (const auto& f : FavoritesFile::read(m_favoritesPath))
        known |= ServerAddress::endpointKey(f.address) == ServerAddress::endpointKey(address);
    if (!known) {
        if (const WriteResult w = FavoritesFile::append(m_favoritesPath, {address, address}); !w.ok()) {
            *problem = QStringLiteral("Could not save the favourites to ") + m_favoritesPath + QStringLiteral(": ")
                + w.reason();
            return QString();
        }
        *favoritesChanged = true;
        reloadFavorites();
    }
    const QString kept = known ? QStringLiteral("%1 is a favourite already").arg(address)
                               : QStringLiteral("%1 added to the favourites").arg(address);
    if (const int row = rowOfAddress(address); row >= 0) {
        m_sources->markFavorite(address);
        if (!busy())
            refreshRows({row});
        return kept + QStringLiteral(", and asked again.");
    }
    // No row has this address yet, so it goes to the sources, to be asked as a newly named server.
    m_sources->offerNow(address);
    return kept + QStringLiteral(", and asked now.");
}

// Fills the table with earlier results without telling the engine of them. engineIndexOf() adds
// such a row to the engine when it is first asked.
void RefreshSession::showKept(const QVector<ProbeResult>& rows)
{
    emit aboutToReplaceRows();
    m_rows->reset(rows);
    emit rowsReplaced();
    m_started = true;   // a server added now joins these rows
}

int RefreshSession::rowOfAddress(const QString& text) const
{
    const QString key = ServerAddress::endpointKey(text);
    for (int r = 0; r < m_rows->size(); ++r) {
        const ProbeResult& row = m_rows->row(r);
        // Matched by key or by resolved address, so a row listed by name is found by its number
        // too. Duplicates are passed over in favour of the row they repeat; -1 means there is
        // none.
        if (row.state != ProbeResult::State::Duplicate && (row.key == key || row.address() == key))
            return r;
    }
    return -1;
}

QString RefreshSession::removeFavorites(const QList<int>& rows, bool* changed)
{
    *changed = false;
    QSet<QString> drop;
    for (int row : rows) {
        // Both forms go in, as the file may hold either the resolved address or the text the
        // server was listed under.
        drop.insert(m_rows->row(row).address().toLower());
        drop.insert(m_rows->row(row).addressText.toLower());
    }
    const auto before = FavoritesFile::read(m_favoritesPath);
    std::vector<FavoritesFile::Favorite> kept;
    for (const auto& f : before)
        if (!drop.contains(f.address.trimmed().toLower()))
            kept.push_back(f);
    // Equal sizes mean nothing matched, and the file is left unwritten.
    if (kept.size() == before.size())
        return QStringLiteral("Not a favourite.");
    // The whole remaining list is written in one go. When that fails, the problem is signalled, an
    // empty string is returned and `changed` stays false.
    if (const WriteResult w = FavoritesFile::write(m_favoritesPath, FavoritesFile::serialize(kept)); !w.ok()) {
        emit problem(QStringLiteral("Could not save the favourites to ") + m_favoritesPath + QStringLiteral(": ")
                     + w.reason());
        return QString();
    }
    reloadFavorites();
    *changed = true;
    // Counts entries in the file, not rows: one row whose name and number were both on file gives
    // 2.
    return QStringLiteral("%1 removed from the favourites.").arg(before.size() - kept.size());
}

const QStringList& RefreshSession::masters() const { return m_sources->masters(); }
