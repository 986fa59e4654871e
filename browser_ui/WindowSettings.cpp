/*
 * Moves the window's state between its parts and the settings file. changed() starts a one-second
 * timer; when it runs out, save() gathers everything into one map for the writer, or m_atIdle
 * holds the write until refreshEnded(). restore() belongs before the first save(), which would
 * otherwise store the parts' start values over the player's.
 */
#include "WindowSettings.h"
#include "SourcesBar.h"
#include "browser/BrowserSources.h"
#include "browser/RecentServers.h"
#include "browser/RefreshSession.h"
#include "browser/ServerTableModel.h"
#include "serverlist/MasterQuery.h"
#include "state/SettingsWriter.h"
#include "widgets/SavedLayout.h"
#include "widgets/ScreenFit.h"
#include <QHeaderView>
#include <QMainWindow>
#include <QSplitter>
#include <QTimer>

WindowSettings::WindowSettings(Parts parts, QObject* parent)
    : QObject(parent),
      m_p(parts),
      m_timer(new QTimer(this)),
      m_writer(std::make_unique<SettingsWriter>(BrowserSourceFiles::settings().fileName()))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_p.session->busy())
            m_atIdle = true;
        else
            save();
    });
}

// Defined here, where SettingsWriter is a complete type, as the unique_ptr needs to delete it.
WindowSettings::~WindowSettings() = default;

QString WindowSettings::restore()
{
    QString note = BrowserSourceFiles::setAsideOversizedSettings();
    QSettings s = BrowserSourceFiles::settings();
    m_p.window->resize(1160, 600);   // the whole toolbar in view, where the screen is that wide
    m_p.window->restoreGeometry(s.value(QStringLiteral("window/geometry")).toByteArray());
    ScreenFit::keepOnScreen(m_p.window);
    // Checked first: Qt's readers size their lists by what the bytes say.
    SavedLayout::restoreHeader(m_p.header, s.value(QStringLiteral("window/columns")).toByteArray(),
                               ServerTableModel::ColumnCount);
    // A missing or refused state leaves the splitter as it was built.
    if (const QByteArray split = s.value(QStringLiteral("window/split")).toByteArray();
        SavedLayout::splitterStateIsSafe(split))
        m_p.split->restoreState(split);
    m_p.bar->restore(s);
    m_p.model->setBuddies(BrowserSourceFiles::boundedList(s.value(QStringLiteral("buddies/names")), 500, 100));
    m_p.session->setMasters(s.value(QStringLiteral("sources/masters"), MasterQuery::defaultMasters()).toStringList());
    m_p.session->setSettings(ProbeSettings::read(s));
    *m_p.recent = RecentServers::fromJson(s.value(QStringLiteral("recent/played")).toString());
    m_timer->stop();   // what restoring set is what the file holds
    return note;
}

// Each call starts the second anew: changes at 0, 0.4 and 0.9 s give one write at 1.9 s.
void WindowSettings::changed() { m_timer->start(); }

void WindowSettings::refreshEnded()
{
    if (m_atIdle)
        save();
}

bool WindowSettings::pending() const { return m_timer->isActive() || m_atIdle; }

void WindowSettings::save()
{
    // Both marks are cleared, so a direct save() also settles a waiting one and pending() turns
    // false.
    m_timer->stop();
    m_atIdle = false;
    QVariantMap s;
    s.insert(QStringLiteral("window/geometry"), m_p.window->saveGeometry());
    s.insert(QStringLiteral("window/columns"), m_p.header->saveState());
    s.insert(QStringLiteral("window/split"), m_p.split->saveState());
    m_p.bar->save(s);
    s.insert(QStringLiteral("buddies/names"), m_p.model->buddies());
    s.insert(QStringLiteral("sources/masters"), m_p.session->masters());
    s.insert(QStringLiteral("recent/played"), m_p.recent->toJson());
    m_p.session->settings().write(s);
    m_writer->write(s);
}

void WindowSettings::close()
{
    // Saves even during a refresh or with nothing pending, so the last window size and columns are
    // kept.
    save();
    m_writer->wait();   // on disk before the window is gone
}
