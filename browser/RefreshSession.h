#pragma once
#include "BrowserSources.h"
#include "state/ProgramFiles.h"
#include "probe/HopEngine.h"
#include "probe/ProbeEngine.h"
#include <QHash>
#include <QSet>
#include <QObject>
#include <QStringList>
#include <QVector>
#include <deque>
#include <vector>

class LanSearch;
class ListFetch;
class MasterQuery;
class QTimer;
class ServerTableModel;

// What a browser refresh is, without a window: the sources asked together, their servers merged
// into one row each (by address and port), the probe, hop counts by address, the rows with their
// results (a table model the window shows), and what the status line says about it. It reports
// through signals; nothing here waits or draws.
class RefreshSession : public QObject {
    Q_OBJECT
public:
    explicit RefreshSession(QObject* parent = nullptr);
    ~RefreshSession() override;
    // What the window's last paint took: the frames of results are spaced to suit it.
    void setPaintCost(qint64 ms);

    ServerTableModel* rows() const { return m_rows; }
    ProbeEngine* engine() const { return m_engine; }
    HopEngine* hopEngine() const { return m_hopEngine; }

    void setSettings(const ProbeSettings& settings);
    const ProbeSettings& settings() const;
    // The masters to ask: the first RefreshSources::MaxMasters of them.
    void setMasters(const QStringList& masters);
    const QStringList& masters() const;
    void setFavoritesPath(const QString& path) { m_favoritesPath = path; }
    // The servers joined lately, for the "Recent" source.
    void setRecent(const QStringList& addresses) { m_recent = addresses; }

    // A refresh of these sources; nothing while one is busy.
    void refresh(const BrowserSources& sources);
    // These rows asked again, the rest kept.
    void refreshRows(const QList<int>& rows);
    // The details pane's fresh status of a row (no echoes; the row keeps its pings), through
    // detailsAnswered; on the refresh's own engine, also while a refresh runs.
    void askDetails(int row);
    // Hop counts of these rows' addresses, each address once.
    void countHops(const QList<int>& rows);
    void stop();
    bool busy() const;
    // Echoes still out after the status results: the ICMP cells fill in after.
    bool pinging() const { return m_engine->echoesPending() > 0; }

    // The favourites file, as the browser changes it: what the status line says, and a problem
    // worth a message (the file could not be written) through problem().
    void reloadFavorites();
    QString addFavorites(const QList<int>& rows, bool* changed);
    // "Add server…": an address or name, with or without its port, kept as a favourite and asked
    // at once (joined to a refresh under way). The status line's words; empty text when it is no
    // server address, with `problem` saying why.
    QString addServer(const QString& text, bool* favoritesChanged, QString* problem);
    int rowOfAddress(const QString& text) const;   // -1: not in the table
    // Rows kept from an earlier run of the program, shown until a refresh asks again.
    void showKept(const QVector<ProbeResult>& rows);
    QString removeFavorites(const QList<int>& rows, bool* changed);

    int serverCount() const;   // rows of their own: a name of a server already listed is none

signals:
    void busyChanged(bool busy);
    void progress(int done, int total);   // total 0: how much is not known yet
    void said(const QString& text);       // for the status line
    void problem(const QString& text);    // worth a message of its own
    // A refresh puts its rows in place of the last ones; the window keeps what the player sees.
    void aboutToReplaceRows();
    void rowsReplaced();
    void rowsJoined(int firstRow);   // a later source's servers, appended
    void aboutToUpdateRows();
    void rowsUpdated(const QVector<int>& rows);   // their new results are in
    // A refresh is over; where the buddies play ("Player on Server"), if anywhere.
    void refreshed(const QStringList& buddiesPlaying);
    // The answer askDetails() asked for (its state says whether the server answered); row -1
    // when a refresh replaced the rows first.
    void detailsAnswered(int row, const ProbeResult& fresh);

private:
    // New servers of the sources: the first start the probe, the later join it.
    void take(const QVector<ServerTarget>& fresh, TargetPolicy::Origin origin);
    void sourcesEnded();
    // Room for the servers the sources said may come, in the engine and the table.
    void makeRoom();
    int m_expected = 0;
    void probe(const QVector<ServerTarget>& addresses, TargetPolicy::Origin origin);
    void wireEngines();
    void keepStaleRows();
    void flush();
    void frameLater();
    void onProgress(int finished, int total, int answered);
    void onFinished();
    void onHopsFinished();
    void showHopProgress();
    void setBusy(bool busy);
    int engineIndexOf(int row);   // the engine's result of a row, added to it when it has none
    int rowOf(int index) const { return m_rowOf.value(index, index); }
    void onServerFinished(int index);
    // The fresh answer the details pane asked for, into its row (the row's pings stay).
    void takeFreshAnswer(int row, const ProbeResult& fresh);
    void dropDetails();

    ServerTableModel* m_rows;
    ProbeEngine* m_engine;        // every query: the refresh, rows again, the details pane's
    QHash<int, int> m_rowOf;      // engine results shown in another row (kept rows asked again)
    bool m_probing = false;       // the engine works for a refresh, not only for the details pane
    int m_detailsIndex = -1;      // the result the details pane waits for
    QSet<int> m_forDetailsOnly;   // asked for the pane alone: their rows keep their numbers
    HopEngine* m_hopEngine;
    QVector<HopResult> m_hopsDone;              // counts not yet in the rows: once a frame too
    QHash<IpAddress, HopResult> m_hopsBefore;   // what a stopped count puts back
    class RefreshSources* m_sources;
    QTimer* m_frame;
    int m_frameMs = 40;            // between frames, from the paint's cost
    QVector<int> m_finishedRows;   // results not yet in the rows: they go in once a frame
    QString m_favoritesPath = ProgramFiles::Favorites;
    QStringList m_recent;
    QVector<ProbeResult> m_lastRows;
    bool m_started = false;   // the refresh's probing has begun
    QString m_summary;        // the last refresh's status line, while pings still come in
};
