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

    QFrame* Frame1;
    QPushButton* Command1;              // "x"
    QList<QPushButton*> cmdLaunch;
    IntervalTimer* Timer1;
    DsSocket* dsSocket1;
    QMenu* mnupopup;
    QAction* mnuLaunch;
    QAction* mnuChat;
    QPointer<frmsrvpop> popup;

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
    QStringList m_hosts;    // the favourites' host parts, to look names up at click time
    bool m_busy = false;
    qint32 m_ticks = 0;   // seconds of the launcher's own query wait
    int m_heightTwips = DesignHeightTwips;
};
