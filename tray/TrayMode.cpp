#include "TrayMode.h"
#include "app/state/AppSettings.h"
#include "app/state/ProgramState.h"
#include "app/state/VbTimer.h"
#include "app/state/Wait.h"
#include <QWidget>

TrayMode::TrayMode(ProgramState& state, QWidget* mainWindow, VbTimer& timer3, const QIcon& icon)
    : QObject(mainWindow), m_state(state), m_main(mainWindow), m_timer3(timer3), m_icon(icon)
{
    m_icon.setToolTip(tipText());
    connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayMode::onActivated);
}

QString TrayMode::tipText()
{
    const QStringList v = AppSettings::Version.split(QLatin1Char('.'));
    return QStringLiteral("Zentrova ") + v.value(0) + QLatin1Char('.') + v.value(1);
}

bool TrayMode::iconize()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_main->hide();
    m_icon.show();
    return true;
}

void TrayMode::RemoveTrayIcon()
{
    m_icon.hide();
}

void TrayMode::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick) {
        m_state.TrayState = 0;
        m_main->show();
        RemoveTrayIcon();
        return;
    }
    if (reason != QSystemTrayIcon::Trigger)
        return;   // right and middle buttons do nothing
    m_state.TrayState = 1;
    m_timer3.setInterval(500);
    Wait::waitWhile([this] { return m_state.TrayState == 1; });
    m_timer3.setInterval(0);
    if (m_state.TrayState == 3 && showLauncher)
        showLauncher();
}
