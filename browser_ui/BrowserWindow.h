#pragma once
#include "BrowserActions.h"
#include "browser/BrowserSources.h"
#include "BrowserStatus.h"
#include "browser/RecentServers.h"
#include "browser/RefreshSession.h"
#include "ServerTableView.h"
#include "SourcesBar.h"
#include <QMainWindow>
#include <QHash>
#include <QSet>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableView;

class ProbeEngine;

// The browser's topics in the program's help document.
namespace BrowserHelp {
enum Topic { Browser = 100, Sources, Columns, Filters, Buddies, Hops, Keys, Joining, Rcon };
}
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
    // Told the game the player chose here, so another window can use it too.
    void setGameChosen(std::function<void(const QString&)> callback) { m_game.told = std::move(callback); }

    void refreshAll();
    void stop();
    void showDetails();
    void showHelp();   // F1: the topic of the part in focus
    class EmptyHint* emptyHint() const { return m_hint; }
    std::function<void(class RemoteConsole&)> consoleOpened;   // tests
    // Tests: the row's and the header's menus, instead of showing them.
    std::function<void(class QMenu&)> rowMenuShown, columnMenuShown;
    void showRowMenu(const QPoint& at);
    void showColumnMenu(const QPoint& at);
    // Tests: runs once the matcher window of "Compare with group" is up.
    std::function<void(class frmMatch&)> onMatcherShown;

    // The parts a user sees, for tests and the screenshots: the bars hold the boxes.
    QTableView* table() const { return m_table; }
    class ServerDetails* details() const { return m_details; }
    SourcesBar* sourcesBar() const { return m_bar; }
    class BrowserStatus* statusLine() const { return m_statusBar; }
    class QTimer* autoRefreshTimer() const;   // tests shorten its minutes
    ServerTableModel* model() const { return m_model; }
    ServerSortModel* sortModel() const { return m_sort; }
    ProbeEngine* engine() const { return m_session->engine(); }
    HopEngine* hopEngine() const { return m_session->hopEngine(); }
    class RefreshSession* session() const { return m_session; }
    const QStringList& masters() const { return m_session->masters(); }
    void setMasters(const QStringList& masters) { m_session->setMasters(masters); }
    QAction* action(const QString& objectName) const;
    BrowserSources sources() const { return m_bar->sources(); }
    const RecentServers& recent() const { return m_recent; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;   // times each paint of the window

private:
    void buildActions();
    void buildTable();
    void wireSources();
    void applyFilter();
    void settingsChanged();   // written a moment later, with whatever else changes by then
    void wireSession();
    void setBusy(bool busy);
    void refreshFrom(const BrowserSources& sources);
    void say(const QString& text);
    void showCount();
    void played(const QString& address);
    void showRecent();   // the marks in the table and the Recent source
    void showHint();

    class RefreshSession* m_session;
    SourcesBar* m_bar = nullptr;
    class ViewKeeper* m_view = nullptr;
    class BrowserStatus* m_statusBar = nullptr;
    ServerTableModel* m_model;
    ServerSortModel* m_sort;
    ServerTableView* m_table;
    QWidget* m_tableBox = nullptr;   // the table, and the hint over it while it is empty
    class ServerDetails* m_details;
    class QSplitter* m_split = nullptr;
    class SourceCommands* m_sources = nullptr;
    class WindowSettings* m_settings = nullptr;
    QStringList m_lastBuddyNotice;   // what the last desktop notification told
    std::function<void()> m_favoritesChanged;
    BrowserActions::Game m_game;
    class SecretStore* m_secrets;
    class JoinFlow* m_join;
    RecentServers m_recent;
    class EmptyHint* m_hint = nullptr;
    class ResultsKeeper* m_kept;   // the results' file, written off the window's thread
    class ServerCommands* m_commands = nullptr;
};
