/*
 * Sorts and filters the server table while results are still coming in, without sorting it anew at
 * each change. It keeps a sort key and flags per source row, the shown rows in order in m_shown,
 * and the way back in m_placeOf. New rows are put at the end and changed rows are noted in
 * m_changed; settle later takes those that moved out of the order and merges them back in. A new
 * sort column, filter or source reset makes the keys again and sorts in full. The key vectors have
 * to be sized for a row before makeKey writes to it.
 */
#include "ServerSortModel.h"
#include <QTimer>
#include <algorithm>

namespace {
const QLatin1String CountryWord("country:");

// The filter's words without its "country:" ones, and the codes those name.
QString withoutCountries(const QString& text, QStringList* codes)
{
    // "ctf country: de,us" gives back "ctf" and the codes DE and US.
    QStringList rest;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QString& word = words[k];
        if (!word.startsWith(CountryWord, Qt::CaseInsensitive)) {
            rest << word;
            continue;
        }
        // "country:de" or "country: de": the codes may follow after a space.
        QString list = word.mid(CountryWord.size());
        // Takes the next word as the list and steps over it, so it is not searched for as text
        // too. A "country:" at the very end finds no word and adds no code, and passes then does
        // not narrow by country.
        if (list.isEmpty() && k + 1 < words.size())
            list = words[++k];
        for (const QString& code : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
            *codes << code.toUpper();
    }
    return rest.join(QLatin1Char(' '));
}
}

bool ServerSortModel::passes(const ProbeResult& r, const Filter& f, const QString& countryCode)
{
    const bool answered = r.state == ProbeResult::State::Answered;
    if (answered && f.hideEmpty && r.summary().players == 0)
        return false;
    // A server that gives 0 as its most players is not taken for full, since any number of players
    // would reach that.
    if (answered && f.hideFull && r.summary().maxPlayers > 0 && r.summary().players >= r.summary().maxPlayers)
        return false;
    if (answered && f.hideLocked && (r.summary().needPass & StatusReply::Summary::PlayPassword))
        return false;   // one that asks spectators alone stays: anyone may join it
    // A limit of 0 or less is no limit. With one set, a server that has not answered is hidden
    // too, as it has no ping to compare.
    if (f.maxPingMs > 0 && (!answered || r.gamePingMs > f.maxPingMs))
        return false;
    if (f.buddiesOnly && ServerTableModel::buddiesOn(r, f.buddies).isEmpty())
        return false;
    QString needle = f.text.trimmed();
    if (needle.contains(CountryWord, Qt::CaseInsensitive)) {
        QStringList codes;
        needle = withoutCountries(needle, &codes);
        // The comparison minds case; withoutCountries has put the codes in capitals, so
        // "country:lan" finds the rows that accepts marks as LAN.
        if (!codes.isEmpty() && !codes.contains(countryCode))
            return false;
    }
    if (needle.isEmpty())
        return true;
    // What is left of the filter is looked for as one phrase, not word by word: "duel dm6" needs
    // those words side by side in a single field or player name.
    auto has = [&](const QString& hay) { return hay.contains(needle, Qt::CaseInsensitive); };
    if (has(r.summary().name) || has(r.summary().map) || has(r.address()) || has(r.addressText)
        || has(r.summary().game))
        return true;
    for (const auto& p : r.reply().players)
        if (has(p.name))
            return true;
    return false;
}

ServerSortModel::ServerSortModel(QObject* parent)
    : QAbstractProxyModel(parent),
      m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, &ServerSortModel::settle);
}

void ServerSortModel::setSourceModel(QAbstractItemModel* model)
{
    // Without this, changes in the old source would go on calling slots here with row numbers that
    // belong to another table.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    beginResetModel();
    QAbstractProxyModel::setSourceModel(model);
    // Null for a model of another type; makeKeys then counts 0 rows and nothing is shown.
    m_rows = qobject_cast<const ServerTableModel*>(model);
    rebuild();
    endResetModel();
    if (!model)
        return;
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
        sourceChanged(first.row(), last.row(), first.column(), last.column());
    });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rowsCameIn(first, last); });
    connect(model, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // The browser's rows only grow or start afresh; anything else starts this afresh too.
    const auto stop = [this] { beginResetModel(); };
    // stop and restart have to be connected as pairs, since each beginResetModel needs its
    // endResetModel. A layout change in the source becomes a reset here, so views lose their
    // persistent indexes with it.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, stop);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, stop);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, stop);
    const auto restart = [this] {
        rebuild();
        endResetModel();
    };
    connect(model, &QAbstractItemModel::modelReset, this, restart);
    connect(model, &QAbstractItemModel::layoutChanged, this, restart);
    connect(model, &QAbstractItemModel::rowsRemoved, this, restart);
}

int ServerSortModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_shown.size()); }

int ServerSortModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex ServerSortModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ServerSortModel::sibling(int row, int column, const QModelIndex&) const { return index(row, column); }

QModelIndex ServerSortModel::mapToSource(const QModelIndex& proxy) const
{
    // An index of another model would be read as a place in m_shown and give some unrelated row,
    // so it is turned away.
    if (!proxy.isValid() || proxy.model() != this || size_t(proxy.row()) >= m_shown.size() || !sourceModel())
        return {};
    return sourceModel()->index(m_shown[size_t(proxy.row())], proxy.column());
}

QModelIndex ServerSortModel::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid() || size_t(source.row()) >= m_placeOf.size())
        return {};
    // -1 marks a source row that is filtered out, which has no index here.
    const int shown = m_placeOf[size_t(source.row())];
    return shown < 0 ? QModelIndex() : index(shown, source.column());
}

bool ServerSortModel::accepts(int sourceRow) const
{
    const ProbeResult& r = m_rows->row(sourceRow);
    if (m_hideDown && m_rows->isDown(sourceRow))
        return false;
    if (r.state == ProbeResult::State::Duplicate)
        return false;   // its server has a row of its own
    // The country is looked up only when the filter names one, as this runs for each row whose key
    // is made. Otherwise the code stays empty, which passes does not look at.
    const CountryLookup::Country* country = m_filter.text.contains(CountryWord, Qt::CaseInsensitive)
        ? m_rows->countryOf(sourceRow)
        : nullptr;
    const QString code = !country  ? QString()
        : !country->code.isEmpty() ? country->code
        : r.ip.isLocalNetwork()    ? QStringLiteral("LAN")
                                   : QString();
    return passes(r, m_filter, code);
}

void ServerSortModel::makeKey(int row)
{
    const size_t at = size_t(row);
    // Down and Accepted are worked out afresh, but Changed is carried over: it says the row is
    // waiting in m_changed, and settle alone decides when that ends.
    m_flags[at] = quint8((m_flags[at] & Changed) | (m_rows->isDown(row) ? Down : 0) | (accepts(row) ? Accepted : 0));
    if (m_column < 0)
        return;
    // sizeKeys gives room to one kind of key, chosen by the column's number and bytes functions.
    // The kind stored here has to be the same one, or the write would go outside an empty vector.
    if (const auto number = m_rows->sortNumber(row, m_column)) {
        m_numbers[at] = *number;
        return;
    }
    const QVariant key = m_rows->data(m_rows->index(row, m_column), ServerTableModel::SortRole);
    if (key.userType() == QMetaType::QByteArray)
        m_bytes[at] = key.toByteArray();
    else
        m_texts[at] = key.toString();
}

bool ServerSortModel::before(int a, int b) const
{
    const size_t x = size_t(a), y = size_t(b);
    if (has(a, Down) != has(b, Down))
        return has(b, Down);   // down rows last whichever way the sort goes
    if (m_column >= 0) {
        // Ties keep the rows' own order, whichever way.
        const bool ascending = m_order == Qt::AscendingOrder;
        const ServerColumn& c = ServerColumns[size_t(m_column)];
        // Equal keys must get past this test: in descending order, "less" being false would match
        // the false of ascending, and two equal rows would each come before the other, which
        // std::sort does not allow.
        if (c.number && m_numbers[x] != m_numbers[y])
            return (m_numbers[x] < m_numbers[y]) == ascending;
        if (!c.number && c.bytes && m_bytes[x] != m_bytes[y])
            return (m_bytes[x] < m_bytes[y]) == ascending;
        if (!c.number && !c.bytes && m_texts[x] != m_texts[y])
            return (m_texts[x] < m_texts[y]) == ascending;
    }
    // The row number makes the order total, so std::sort, which is not stable, and the merge in
    // settle agree on where equal rows go.
    return a < b;
}

void ServerSortModel::sizeKeys(size_t rows)
{
    // Only the kind of key the sort column has: a big table keeps no other.
    const ServerColumn* c = m_column >= 0 ? &ServerColumns[size_t(m_column)] : nullptr;
    m_numbers.resize(c && c->number ? rows : 0);
    m_bytes.resize(c && !c->number && c->bytes ? rows : 0);
    m_texts.resize(c && !c->number && !c->bytes ? rows : 0);
    // Growing keeps the keys and flags already there; added rows start with no flags and with no
    // place among the shown.
    m_flags.resize(rows, 0);
    m_placeOf.resize(rows, -1);
}

void ServerSortModel::makeKeys()
{
    const int n = m_rows ? m_rows->rowCount() : 0;
    // Emptied first because resize keeps old entries, and those may be the keys of another column.
    m_numbers.clear();
    m_bytes.clear();
    m_texts.clear();
    m_flags.assign(size_t(n), 0);
    sizeKeys(size_t(n));
    m_changed.clear();
    for (int row = 0; row < n; ++row)
        makeKey(row);
    // Rows below m_known have keys that their place in the order is based on. Rows from there on
    // have come in since and stand at the end until settle.
    m_known = n;
}

void ServerSortModel::rebuild()
{
    makeKeys();
    m_shown = sortedAccepted();
    placeShown();
}

std::vector<int> ServerSortModel::sortedAccepted() const
{
    std::vector<int> rows;
    // Goes by the Accepted flag as makeKey left it, so the keys have to be up to date before this
    // is called.
    for (int row = 0; row < int(m_flags.size()); ++row)
        if (has(row, Accepted))
            rows.push_back(row);
    std::sort(rows.begin(), rows.end(), [this](int a, int b) { return before(a, b); });
    return rows;
}

void ServerSortModel::placeShown()
{
    // The inverse of m_shown: with {4, 0, 2} shown, row 4 has place 0, row 0 has place 1, row 2
    // has place 2 and the others have -1. It has to be rebuilt whenever m_shown is replaced.
    m_placeOf.assign(m_flags.size(), -1);
    for (size_t k = 0; k < m_shown.size(); ++k)
        m_placeOf[size_t(m_shown[k])] = int(k);
}

void ServerSortModel::show(std::vector<int> shown)
{
    if (shown == m_shown)
        return;   // the changed rows kept their places: only they are painted, by their dataChanged
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selections and the current row hang on these indexes. They are turned into source rows while
    // m_shown still has the old order, and back once the new one is in place; a row no longer
    // shown gets an invalid index, which drops it from them.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList sources;
    sources.reserve(from.size());
    for (const QModelIndex& i : from)
        sources.append(mapToSource(i));
    m_shown = std::move(shown);
    placeShown();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& s : std::as_const(sources))
        to.append(mapFromSource(s));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ServerSortModel::sort(int column, Qt::SortOrder order)
{
    // -1 asks for the source's own order. Down rows still go last then, as before tests them ahead
    // of the column.
    m_column = column < ServerTableModel::ColumnCount ? column : -1;
    m_order = order;
    makeKeys();
    show(sortedAccepted());
}

void ServerSortModel::rowsCameIn(int first, int last)
{
    // Comes before the loop, since makeKey writes to the entries of the new rows.
    sizeKeys(size_t(m_rows ? m_rows->rowCount() : 0));
    std::vector<int> shownNow;
    for (int row = first; row <= last; ++row) {
        // Set before makeKey, which keeps the bit. With it set, sourceChanged does not put the
        // same row in m_changed a second time.
        m_flags[size_t(row)] = Changed;
        makeKey(row);
        m_changed.push_back(row);
        if (has(row, Accepted))
            shownNow.push_back(row);
    }
    // At the end until the next settle, wherever they belong.
    if (!shownNow.empty()) {
        // The last place is inclusive: with 10 rows shown and 3 of the new ones accepted, places
        // 10 to 12 are announced.
        beginInsertRows({}, int(m_shown.size()), int(m_shown.size() + shownNow.size()) - 1);
        for (int row : shownNow) {
            m_placeOf[size_t(row)] = int(m_shown.size());
            m_shown.push_back(row);
        }
        endInsertRows();
    }
    settleSoon();
}

void ServerSortModel::sourceChanged(int first, int last, int firstColumn, int lastColumn)
{
    // Neighbours in the source may be far apart here, so a single signal spans from the topmost to
    // the lowest: places 40 and 7 repaint 7 to 40. If none of the rows is shown, bottom stays -1
    // and no signal goes out.
    int top = std::numeric_limits<int>::max(), bottom = -1;
    for (int row = first; row <= last; ++row) {
        const int shown = m_placeOf[size_t(row)];
        if (shown >= 0) {
            top = std::min(top, shown);
            bottom = std::max(bottom, shown);
        }
    }
    if (bottom >= 0)
        emit dataChanged(index(top, firstColumn), index(bottom, lastColumn));
    // Which rows may move or show or hide: those whose whole row changed, or the sort column, or
    // the country where the filter names countries.
    const bool whole = firstColumn <= 0 && lastColumn >= ServerTableModel::ColumnCount - 1;
    const bool keyed = m_column >= firstColumn && m_column <= lastColumn;
    const bool country = firstColumn <= ServerTableModel::Country && lastColumn >= ServerTableModel::Country
        && m_filter.text.contains(CountryWord, Qt::CaseInsensitive);
    if (whole || keyed || country)
        for (int row = first; row <= last; ++row)
            if (!has(row, Changed)) {
                m_flags[size_t(row)] |= Changed;
                m_changed.push_back(row);
            }
    settleSoon();
}

void ServerSortModel::settleSoon()
{
    // While the timer runs, further changes just gather in m_changed and are handled together when
    // it fires.
    if (m_changed.empty() || m_settle->isActive())
        return;
    // At once while that is cheap; a big table at most a tenth of the time.
    const qint64 wait = m_settled.isValid() ? (10 * m_settleCostUs) / 1000 - m_settled.elapsed() : 0;
    if (wait <= 0)
        settle();
    else
        m_settle->start(static_cast<int>(wait));
}

void ServerSortModel::settle()
{
    // settle is also called directly, by settleSoon and refilter; a timer left running would fire
    // again for work already done.
    m_settle->stop();
    if (m_changed.empty())
        return;
    QElapsedTimer cost;
    cost.start();
    // The rows come since, and those whose key or whether they show changed, leave the order and
    // are merged in again where they belong; the rest keep their places.
    std::vector<int> moving;
    moving.reserve(m_changed.size());
    for (int row : m_changed) {
        const size_t at = size_t(row);
        // A row that came in since the last settle was put at the end, not where it belongs, so it
        // has to move even if its key is the same as on arrival.
        if (row >= m_known) {
            makeKey(row);
            moving.push_back(row);
            continue;
        }
        // The old key is kept aside because makeKey overwrites it. Two of the three vectors are
        // empty, or all three when no column is sorted by, hence the tests before indexing.
        const qint64 number = m_numbers.empty() ? 0 : m_numbers[at];
        const QString text = m_texts.empty() ? QString() : m_texts[at];
        const QByteArray bytes = m_bytes.empty() ? QByteArray() : m_bytes[at];
        const quint8 flags = m_flags[at];
        makeKey(row);
        // Changed is set in both the old and the new flags, so a difference here means that Down
        // or Accepted changed.
        if ((m_numbers.empty() || number == m_numbers[at]) && (m_texts.empty() || text == m_texts[at])
            && (m_bytes.empty() || bytes == m_bytes[at]) && flags == m_flags[at])
            m_flags[at] &= quint8(~Changed);   // stays where it is
        else
            moving.push_back(row);
    }
    m_changed.clear();
    m_known = int(m_flags.size());
    std::vector<int> shown;
    if (!moving.empty()) {
        std::vector<int> staying;
        staying.reserve(m_shown.size());
        // Changed now marks just the rows in moving. Without them the rest is still in order under
        // the current keys, which the merge below relies on.
        for (int row : m_shown)
            if (!has(row, Changed))
                staying.push_back(row);
        // Clears the mark in passing, which is why staying has to be gathered first. A row no
        // longer accepted is then in neither list and so disappears.
        std::erase_if(moving, [this](int row) {
            m_flags[size_t(row)] &= quint8(~Changed);
            return !has(row, Accepted);
        });
        std::sort(moving.begin(), moving.end(), [this](int a, int b) { return before(a, b); });
        shown.reserve(staying.size() + moving.size());
        // Sorting the few that move and merging once is much less work than sorting the whole
        // table when few rows changed.
        std::merge(staying.begin(), staying.end(), moving.begin(), moving.end(), std::back_inserter(shown),
                   [this](int a, int b) { return before(a, b); });
        show(std::move(shown));
    }
    // Measured with the repaint signals of show included, so slow views lengthen the pause in
    // settleSoon as well.
    m_settleCostUs = cost.nsecsElapsed() / 1000;
    m_settled.start();
}

void ServerSortModel::setHideDown(bool hide)
{
    m_hideDown = hide;
    refilter();
}

void ServerSortModel::setFilter(const Filter& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    refilter();
}

void ServerSortModel::refilter()
{
    // Without a source the new setting is just stored; setSourceModel applies it through rebuild.
    if (!m_rows)
        return;
    // Empties m_changed, clears its marks and stops the timer, so no row is left waiting when the
    // keys of the whole table are made again.
    settle();
    for (int row = 0; row < int(m_flags.size()); ++row)
        makeKey(row);   // whether it shows, and its key as it stands
    // Whether a row shows, and its key, may have changed anywhere in the table, so the order
    // cannot be merged and is sorted in full.
    show(sortedAccepted());
}
