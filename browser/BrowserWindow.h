#pragma once
#include "BrowserSources.h"
#include <QMainWindow>
#include <QHash>
#include <QSet>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableView;
class ProbeEngine;
class ListFetch;
class ServerTableModel;
class ServerSortModel;

// The server browser: every source's servers probed at once, in one sortable table.
class BrowserWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit BrowserWindow(QWidget* parent = nullptr);
    ~BrowserWindow() override;

    // Told after the browser changed the favourites file, so another window can read it again.
    void setFavoritesChanged(std::function<void()> callback) { m_favoritesChanged = std::move(callback); }

    void refreshAll();
    void refreshSelected();
    void stop();
    void connectToSelected();
    void addFavorite();
    void removeFavorite();
    void copyAddress();
    void saveForMatcher();
    void compareWithGroup();
    // "Count hops": every listed (shown) server, or the selected ones.
    void countHopsListed();
    void countHopsSelected();
    // Tests: runs once the matcher window of "Compare with group" is up.
    std::function<void(class frmMatch&)> onMatcherShown;

    // For tests and the screenshots: the parts a user sees.
    QTableView* table() const { return m_table; }
    class ServerDetails* details() const { return m_details; }
    QCheckBox* autoRefreshCheck() const { return m_autoRefresh; }
    class QSpinBox* autoMinutesBox() const { return m_autoMinutes; }
    class QComboBox* autoWhatBox() const { return m_autoWhat; }
    class QTimer* autoRefreshTimer() const { return m_autoTimer; }   // tests shorten its minutes
    ServerTableModel* model() const { return m_model; }
    ServerSortModel* sortModel() const { return m_sort; }
    ProbeEngine* engine() const { return m_engine; }
    class HopEngine* hopEngine() const { return m_hopEngine; }
    QLabel* statusText() const { return m_status; }
    QLabel* lastRefreshText() const { return m_lastRefresh; }
    QProgressBar* progressBar() const { return m_progress; }
    QLineEdit* listUrlEdit() const { return m_listUrl; }
    QCheckBox* listCheck() const { return m_useList; }
    QCheckBox* favoritesCheck() const { return m_useFavorites; }
    QCheckBox* fileCheck() const { return m_useFile; }
    QLineEdit* filePathEdit() const { return m_filePath; }
    QCheckBox* hideDownCheck() const { return m_hideDown; }
    QCheckBox* mastersCheck() const { return m_useMasters; }
    QLineEdit* quickFilter() const { return m_quickFilter; }
    QCheckBox* hideEmptyCheck() const { return m_hideEmpty; }
    QCheckBox* hideFullCheck() const { return m_hideFull; }
    QCheckBox* buddiesOnlyCheck() const { return m_buddiesOnly; }
    class QSpinBox* maxPingBox() const { return m_maxPing; }
    QLabel* shownCountText() const { return m_shownCount; }
    QCheckBox* lanCheck() const { return m_useLan; }
    const QStringList& masters() const { return m_masterList; }
    void setMasters(const QStringList& masters) { m_masterList = masters; }
    QAction* action(const QString& objectName) const;
    BrowserSources sources() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildActions();
    void buildSources();
    void restoreSettings();
    void fitToScreen();
    void saveSettings() const;
    void probe(const QStringList& addresses);
    void resetRowsKeepingView(const QVector<struct ProbeResult>& rows);
    void keepView(int firstRow);
    void onServerFinished(int index);
    void flushRows();
    void onProgress(int finished, int total, int answered);
    void onFinished();
    void reloadFavorites();
    QList<int> selectedRows() const;
    void setBusy(bool busy);
    bool busy() const;
    void sourceDone();
    void refreshFrom(const BrowserSources& sources);
    void autoRefresh();
    void applyAutoRefresh();
    enum Source : quint8 { FromList = 1, FromFavorites = 2, FromFile = 4, FromMasters = 8, FromLan = 16 };
    void offer(const QStringList& addresses, quint8 source);
    void keepStaleRows();
    void editMasters();
    void editBuddies();
    void say(const QString& text);
    void addSourceNotes();
    void showCount();
    int serverCount() const;   // rows of their own: a name of a server already listed is none
    void countHops(const QList<int>& rows);
    void showHopProgress();
    void onHopsFinished();
    int countedHops(quint32 ip) const;

    ServerTableModel* m_model;
    ServerSortModel* m_sort;
    QTableView* m_table;
    ProbeEngine* m_engine;                           // the refresh of every source
    ProbeEngine* m_selectedEngine;                   // "Refresh selected": some rows again
    QList<int> m_selectedRows;                       // model rows of m_selectedEngine's servers
    class HopEngine* m_hopEngine;                    // "Count hops"
    QVector<struct HopResult> m_hopsDone;            // counts not yet in the table: once a frame too
    QHash<quint32, struct HopResult> m_hopsBefore;   // what a stopped count puts back
    ListFetch* m_fetch;
    class MasterQuery* m_masters;
    class LanSearch* m_lan;
    class ServerDetails* m_details;
    class QSplitter* m_split = nullptr;
    int m_detailsRow = -1;          // the model row the details show
    bool m_keepingView = false;     // a refresh puts its rows in: the selection and details stay
    bool m_applyingView = false;    // the window itself moves the selection, not the player
    QSet<QString> m_keepSelected;   // what was selected before the refresh, by address
    QString m_keepCurrent;
    int m_keepScroll = 0;
    class QTimer* m_autoTimer;
    QCheckBox* m_autoRefresh = nullptr;
    class QSpinBox* m_autoMinutes = nullptr;
    class QComboBox* m_autoWhat = nullptr;
    int m_sourcesPending = 0;
    static constexpr int MaxServersPerRefresh = 100000;   // from all sources together
    QHash<QString, quint8> m_namedBy;                     // this refresh: which sources named each server
    QHash<QString, quint8> m_lastNamedBy;                 // the last refresh's
    QVector<struct ProbeResult> m_lastRows;
    quint8 m_failedSources = 0;   // sources that could not be asked this refresh
    int m_skippedEntries = 0;     // master and LAN entries that were no server address
    bool m_tooMany = false;       // the sources named more than MaxServersPerRefresh
    bool m_started = false;       // the refresh's probing has begun
    QStringList m_notes;          // what a source could not do, for the status line
    QStringList m_masterList;     // "host:port" of each master asked
    class QTimer* m_frame;
    QVector<int> m_finishedRows;   // results not yet in the table: they go in once a frame
    QLabel* m_status;
    QLabel* m_lastRefresh;
    QProgressBar* m_progress;
    QLineEdit* m_listUrl;
    QCheckBox* m_useList;
    QCheckBox* m_useFavorites;
    QCheckBox* m_useFile;
    QLineEdit* m_filePath;
    QCheckBox* m_hideDown;
    QCheckBox* m_useMasters;
    QLineEdit* m_quickFilter;
    QCheckBox* m_hideEmpty;
    QCheckBox* m_hideFull;
    QCheckBox* m_buddiesOnly = nullptr;
    std::function<void()> m_applyFilter;
    QStringList m_lastBuddyNotice;   // what the last desktop notification told
    class QSpinBox* m_maxPing;
    QLabel* m_shownCount;
    QCheckBox* m_useLan;
    std::function<void()> m_favoritesChanged;
};
