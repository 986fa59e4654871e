#pragma once
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

struct ProgramState;
class IntervalTimer;
class QWidget;

// The notification icon that stands in for the hidden main window: a double click brings the
// window back, a single left click (told apart by a 500 ms wait) opens the launcher. Trays that
// speak the D-Bus StatusNotifierItem protocol deliver no double click: there the icon's menu
// ("Restore", "Exit") and a middle click bring the window back.
class TrayMode : public QObject {
    Q_OBJECT
public:
    TrayMode(ProgramState& state, QWidget* mainWindow, IntervalTimer& timer3, const QIcon& icon);

    static QString tipText();   // "Zentrova 1.1"
    // Hides the main window behind the icon; false (window unchanged) when there is no tray.
    bool iconize();
    void RemoveTrayIcon();
    bool iconVisible() const { return m_icon.isVisible(); }
    QSystemTrayIcon& icon() { return m_icon; }

    // What a single click opens.
    std::function<void()> showLauncher;

    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void restore();
    QMenu& menu() { return m_menu; }

private:
    ProgramState& m_state;
    QWidget* m_main;
    IntervalTimer& m_timer3;
    QMenu m_menu;
    QSystemTrayIcon m_icon;
};
