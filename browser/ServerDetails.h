#pragma once
#include "probe/ProbeEngine.h"
#include <QDateTime>
#include <QWidget>

class QLabel;
class QTimer;
class QTreeWidget;

// The selected server in full: its players (name, frags, ping) and its settings, dmflags in words,
// from a fresh status query each time the selection changes, with the age of what it shows.
class ServerDetails : public QWidget {
    Q_OBJECT
public:
    explicit ServerDetails(QWidget* parent = nullptr);

    // Shows what the table knows of `server` at once, then asks it again (unless told not to).
    void showServer(const ProbeResult& server, bool askAgain = true);
    void clear();

    QTreeWidget* players() const { return m_players; }
    QTreeWidget* settings() const { return m_settings; }
    QLabel* heading() const { return m_heading; }
    QLabel* age() const { return m_age; }
    bool asking() const { return m_engine->running(); }

signals:
    void refreshed(const ProbeResult& server);   // the fresh answer, for the table's row too

private:
    void fill(const ProbeResult& server);
    void showAge();

    QLabel* m_heading;
    QLabel* m_age;
    QTreeWidget* m_players;
    QTreeWidget* m_settings;
    ProbeEngine* m_engine;
    QTimer* m_ageTimer;
    QDateTime m_dataTime;
    QString m_address;
};
