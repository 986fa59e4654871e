#pragma once
#include "PingHistory.h"
#include "ServerColumns.h"
#include "probe/HopEngine.h"
#include "probe/ProbeEngine.h"
#include <QDateTime>
#include <QHash>
#include <QAbstractTableModel>
#include <QSet>
#include <limits>
#include <optional>
#include <QElapsedTimer>

// The browser's rows: one per listed server, its probe result and whether it is a favourite.
class ServerTableModel : public QAbstractTableModel {
    Q_OBJECT
signals:
    void historyAdopted();

public:
    // Lock and Country came later: last here so that a saved column layout keeps its meaning; shown
    // after ★.
    enum Column {
        Favorite,
        Ping,
        Icmp,
        Loss,
        Hops,
        Players,
        Map,
        Name,
        Game,
        Version,
        Address,
        Lock,
        Country,
        ColumnCount
    };
    static constexpr int SortRole = Qt::UserRole + 1;   // numbers for numeric columns
    static constexpr int DownRole = Qt::UserRole + 2;   // true for a row with no server answering
    static constexpr int WordsRole = Qt::UserRole
        + 3;   // the cell in words, where the table draws it (the command line)

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A new refresh: every row waiting, in the order given.
    void reset(const QVector<ProbeResult>& rows);
    void update(int row, const ProbeResult& result);
    void append(const QVector<ProbeResult>& rows);
    void reserve(int rows) { m_rows.reserve(rows); }
    // Every row, shared: a copy costs nothing until the table changes.
    const QVector<ProbeResult>& rows() const { return m_rows; }
    // Many rows at once, told as one change: the view sorts and paints once for the batch.
    void update(const QVector<QPair<int, ProbeResult>>& rows);
    const ProbeResult& row(int r) const { return m_rows[r]; }
    int size() const { return int(m_rows.size()); }
    int duplicates() const { return m_duplicates; }   // rows that are a name of another row's server
    // A numeric column's sort key without a QVariant (none for a text column), and whether a row
    // has no server answering.
    std::optional<qint64> sortNumber(int row, int column) const;
    bool isDown(int row) const;

    // Favourites by "a.b.c.d:port" or by the address text as listed.
    void setFavorites(const QSet<QString>& addresses);
    bool isFavorite(int row) const;
    // Servers joined lately, by "a.b.c.d:port": marked in the favourite's column.
    void setRecent(const QHash<QString, QDateTime>& lastPlayed);
    QDateTime lastPlayed(int row) const;

    static QString stateText(const ProbeResult& r);
    // "17:39", or "1 Jan 17:39" for an earlier day: when a server that is down now last answered.
    static QString seenText(qint64 ms);

    // Each server's last refreshes: adoptHistory() takes one with this refresh's results.
    const PingHistory& history() const { return m_history; }
    void setHistory(const PingHistory& history);
    // One with this refresh's results added: no cell changes, as a ping's mark compares it with
    // the refreshes before its own.
    void adoptHistory(const PingHistory& history)
    {
        m_history = history;
        emit historyAdopted();
    }

    // Where countries come from (none: the column says "–").
    void setCountries(CountryLookup* countries);
    // The row's country, or nullptr without country data.
    const CountryLookup::Country* countryOf(int row) const;

    // Buddies: names looked for among each server's players (any case, within a longer name
    // too, as clan tags go around names).
    void setBuddies(const QStringList& names);
    const QStringList& buddies() const { return m_buddies; }
    static QStringList buddiesOn(const ProbeResult& r, const QStringList& buddies);

    // Hop counts by address: a path outlives a refresh of its server, and serves every port.
    void setHops(const QVector<HopResult>& results);
    const HopResult* hopsFor(const IpAddress& ip) const;
    QVector<HopResult> countedHops() const;   // every address counted, for the results kept
    // Forgets these addresses' counts (a count stopped before them).
    void forgetHops(const QVector<IpAddress>& addresses);
    static QString routeText(const HopResult& h);
    // A tooltip that shows `text` as it is: Qt takes a tip that looks like markup for markup, and
    // what servers and players call themselves may look like anything.
    static QString plainTip(const QString& text);

private:
    // When this model began: rows kept from before are the last run's.
    qint64 m_startedMs = QDateTime::currentMSecsSinceEpoch();
    void put(int row, const ProbeResult& result);
    // What one cell is made of; the ping of the refresh before only where the text shows it.
    ServerCell cellOf(int row, int column, bool forText) const;
    // What data() gives besides the cell's text, in the order it decides: the row's look (grey,
    // kept rows' tips, buddies), the lock and the country's marks, the other columns' tips.
    std::optional<QVariant> rowLook(int row, int column, int role) const;
    std::optional<QVariant> markOf(int row, int column, int role) const;
    QVariant tipOf(int row, int column) const;
    void rememberAnswer(const ProbeResult& r);
    // Each server's last answer by its key, for the row that is down in a later refresh.
    static constexpr int LastAnswersKept = 20000;
    QHash<QString, ProbeResult> m_lastAnswers;
    QVector<ProbeResult> m_rows;
    int m_duplicates = 0;
    QHash<IpAddress, HopResult> m_hops;
    QSet<QString> m_favorites;
    QHash<QString, QDateTime> m_recent;
    QStringList m_buddies;
    CountryLookup* m_countries = nullptr;
    PingHistory m_history;
};

// Every column, in the order of ServerTableModel::Column.
extern const std::array<ServerColumn, ServerTableModel::ColumnCount> ServerColumns;
