/*
 * Swaps the main window for a tray icon and back, and tells single from double clicks through the
 * shared TrayState. A left click sets WaitingForSecond and waits until that state changes;
 * restore() sets None, which ends the wait without opening the launcher.
 */
#include "TrayMode.h"
#include "state/AppSettings.h"
#include "state/ProgramState.h"
#include "state/IntervalTimer.h"
#include "state/Wait.h"
#include <QAction>
#include <QWidget>

TrayMode::TrayMode(ProgramState& state, QWidget* mainWindow, IntervalTimer& timer3, const QIcon& icon)
    : QObject(mainWindow),
      m_state(state),
      m_main(mainWindow),
      m_timer3(timer3),
      m_icon(icon)
{
    m_icon.setToolTip(tipText());
    connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayMode::onActivated);
    m_menu.setObjectName(QStringLiteral("trayMenu"));
    connect(m_menu.addAction(QStringLiteral("Restore")), &QAction::triggered, this, &TrayMode::restore);
    // As the main window's "&Exit": refused while a refresh or hop count runs without "Cancel".
    connect(m_menu.addAction(QStringLiteral("Exit")), &QAction::triggered, m_main, &QWidget::close);
    m_icon.setContextMenu(&m_menu);
}

void TrayMode::restore()
{
    m_state.TrayState = TrayClick::None;
    m_main->show();
    RemoveTrayIcon();
}

QString TrayMode::tipText()
{
    // value() yields an empty string for a missing part instead of failing; "1.1.0" gives "1.1".
    const QStringList v = AppSettings::Version.split(QLatin1Char('.'));
    return QStringLiteral("Zentrova ") + v.value(0) + QLatin1Char('.') + v.value(1);
}

bool TrayMode::iconize()
{
    // Checked before hiding: without a tray there would be no icon to bring the window back.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_main->hide();
    m_icon.show();
    return true;
}

void TrayMode::RemoveTrayIcon() { m_icon.hide(); }

void TrayMode::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::MiddleClick) {
        restore();
        return;
    }
    if (reason != QSystemTrayIcon::Trigger)
        return;   // the right button opens the icon's menu
    // Must precede the wait, whose condition would otherwise be false at once.
    m_state.TrayState = TrayClick::WaitingForSecond;
    m_timer3.setInterval(500);
    Wait::waitWhile([this] { return m_state.TrayState == TrayClick::WaitingForSecond; });
    m_timer3.setInterval(0);
    // An unset showLauncher is skipped, since calling an empty std::function throws.
    if (m_state.TrayState == TrayClick::Single && showLauncher)
        showLauncher();
}
