#pragma once
#include <QDialog>
#include <QList>
#include <QPointer>

struct ProgramState;
struct MainControls;
class DsSocket;
class QFrame;
class QMenu;
class QPushButton;
class IntervalTimer;
class frmsrvpop;

// The small always-on-top launcher: one button per favourite; a click shows the server's
// players beside it, the right button's menu starts the game.
class frmLaunch : public QWidget {
    Q_OBJECT
public:
    frmLaunch(ProgramState& state, MainControls& main, QWidget* parent = nullptr);

    // Named as docs/NAMES.md lists them.
    QFrame* Frame1;                  // the launcher's border
    QPushButton* Command1;           // "x"
    QList<QPushButton*> cmdLaunch;   // one button per favourite
    IntervalTimer* Timer1;           // the one-second wait of its query
    DsSocket* dsSocket1;             // its query socket
    QMenu* mnupopup;                 // the right button's menu
    QAction* mnuLaunch;              // "&Launch"
    QAction* mnuChat;                // "&Chat"
    QPointer<frmsrvpop> popup;       // the players' pop-up

    int heightTwips() const { return m_heightTwips; }
    static constexpr int DesignHeightTwips = 930;
    static constexpr int ButtonStepTwips = 545;

    void cmdLaunch_Click(int index);
    void mnuLaunch_Click();
    void mnuChat_Click();
    void Command1_Click();
    int LauncherIndex = 0;
    bool busy() const { return m_busy; }

    // Places and shows the launcher by the panel's edge (the single click on the tray icon).
    // Where no panel edge is found, beside `trayIcon` (empty when the tray does not tell it).
    static void ShowLauncher(frmLaunch& launcher, ProgramState& state, const QRect& trayIcon = QRect());

private:
    void placePopup(int index);
    ProgramState& m_state;
    MainControls& m_main;
    QStringList m_hosts;   // the favourites' host parts, to look names up at click time
    bool m_busy = false;
    qint32 m_ticks = 0;   // seconds of the launcher's own query wait
    int m_heightTwips = DesignHeightTwips;
};
