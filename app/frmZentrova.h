#pragma once
#include "widgets/MainControls.h"
#include <QMainWindow>
#include <QPointer>

struct ProgramState;
class ListDownload;
class IntervalTimer;
class QLabel;
#include "favorites/frmFavorites.h"
namespace Q2Query {
class Channel;
}

// The main window: the server list, the buttons that refresh and probe it, the log and the menus.
class frmZentrova : public QMainWindow {
    Q_OBJECT
public:
    explicit frmZentrova(ProgramState& state, QWidget* parent = nullptr);
    ~frmZentrova() override;

    // The start-up steps that run before the window is shown.
    void Form_Load();

    MainControls& controls() { return m_c; }
    ListDownload& listDownload() { return *m_download; }

    // Handlers, public so tests can run them as the user would.
    void Command1_Click();   // Cancel
    void Command2_Click();   // Refresh List
    void Command8_Click();   // Fav Refresh
    void Command6_Click();   // Server Info
    void cmAddFav_Click();
    void Command7_Click();   // Count Hops
    void List1_Click();
    void List1_DblClick();
    void mnuSettings_Click();
    // "Server Browser": opens the browser beside this window, or brings it forward.
    class BrowserWindow* openBrowser();
    void mnufilesave_Click();
    void mnufileload_Click();
    void mnuqp_Click(int index);
    void mnuFavorites_Click();
    void mnuIconize_Click();
    void mnuabout_Click();
    void mnuContents_Click();
    void mnuupdmaster_Click();
    void showLauncher();
    // Shows the splash during start-up; the program does, tests mostly do not.
    void setSplashAtStart(bool on) { m_splashAtStart = on; }
    class TrayMode* trayMode() const { return m_tray; }
    class frmLaunch* launcher() const;
    class frmSplash* splash() const;
    frmFavorites* favoritesWindow() const { return m_favorites; }
    // Called once the matcher window opened by "&Load" is shown, so tests can drive it.
    std::function<void(class frmMatch&)> onMatcherShown;

    // The labels, named as docs/NAMES.md lists them.
    QLabel* Label1;          // "Server IP:"
    QLabel* Label2;          // "Return Information :"
    QLabel* Label3;          // "Time To Live ((TTL) :"
    QLabel* Label4;          // "Location of List"
    QLabel* Label5;          // "Ping Limit:"
    QLabel* Label6;          // "Server Information:"
    QLabel* Label7;          // "List Count:"
    QLabel* Label8;          // heading "Version"
    QLabel* Label9;          // heading "Use/Cap"
    QLabel* Label10;         // heading "Ping"
    QLabel* Label11;         // heading "Name"
    QLabel* Label12;         // heading "Address"
    QLabel* Label13;         // heading "Map"
    QAction* mnufileload;    // "&Load"
    QAction* mnufilesave;    // "&Save"
    QAction* mnuExit;        // "&Exit"
    QAction* mnuFavorites;   // "&Favorites"
    QAction* mnuupdmaster;   // "Update Master List"
    QAction* mnuSettings;    // "Settings"
    QAction* mnuBrowser;     // "Server Browser"
    QAction* mnuIconize;     // "&Iconize"
    QAction* mnuContents;    // "Contents"
    QAction* mnuabout;       // "About"
    IntervalTimer* Timer2;   // the start-up seconds (SplashCount)
    IntervalTimer* Timer3;   // the tray icon's 500 ms double-click window

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void placeHeadings();

    ProgramState& m_state;
    MainControls m_c;
    ListDownload* m_download = nullptr;
    Q2Query::Channel* m_queryChannel = nullptr;
    QPointer<frmFavorites> m_favorites;
    QPointer<QWidget> m_launcher;
    QPointer<class BrowserWindow> m_browser;
    QPointer<QWidget> m_splash;
    class TrayMode* m_tray = nullptr;
    bool m_splashAtStart = false;
};
