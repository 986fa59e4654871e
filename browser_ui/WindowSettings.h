#pragma once
#include <QObject>
#include <QString>
#include <memory>

class QHeaderView;
class QMainWindow;
class QSplitter;
class QTimer;
class RecentServers;
class RefreshSession;
class ServerTableModel;
class SettingsWriter;
class SourcesBar;

// The browser's settings file (browser.ini) as the window keeps it: read once at start, written
// a moment after a change with whatever else changes by then, not while a refresh runs (the
// file's write and sync would stall the table; its end writes), and at close.
class WindowSettings : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QMainWindow* window;
        QHeaderView* header;
        QSplitter* split;
        SourcesBar* bar;
        RefreshSession* session;
        ServerTableModel* model;
        RecentServers* recent;
    };
    WindowSettings(Parts parts, QObject* parent);
    ~WindowSettings() override;
    // Read into the window's parts; why the settings started afresh, if they did.
    QString restore();
    void changed();
    void refreshEnded();   // a write that waited for it goes now
    void save();
    void close();   // written and on disk
    bool pending() const;

private:
    Parts m_p;
    QTimer* m_timer;
    bool m_atIdle = false;
    std::unique_ptr<SettingsWriter> m_writer;
};
