#pragma once
#include "probe/ProbeEngine.h"
#include <QDateTime>
#include <QWidget>

class QLabel;
class QTimer;
class QTreeWidget;

// The selected server in full: its players (name, frags, ping) and its settings, dmflags in words,
// with the age of what it shows. The view asks the server afresh each time the selection changes
// and hands the answer in.
class ServerDetails : public QWidget {
    Q_OBJECT
public:
    explicit ServerDetails(QWidget* parent = nullptr);

    // Shows what the table knows of `server`; `asking` while a fresh answer is on its way.
    void showServer(const ProbeResult& server, bool asking = false);
    // The fresh answer for the server shown (one for another server is ignored); none: it will not come.
    void takeAnswer(const ProbeResult& fresh);
    void stopAsking();
    void clear();

    // Where the ping graph's samples come from.
    void setHistory(const class PingHistory* history) { m_history = history; }
    void historyChanged();   // the graph of the server shown drawn again
    class PingGraph* pingGraph() const { return m_graph; }
    QTreeWidget* players() const { return m_players; }
    QTreeWidget* settings() const { return m_settings; }
    QLabel* heading() const { return m_heading; }
    QLabel* age() const { return m_age; }
    bool asking() const { return m_asking; }

private:
    void fill(const ProbeResult& server);
    void showAge();

    QLabel* m_heading;
    QLabel* m_age;
    QTreeWidget* m_players;
    QTreeWidget* m_settings;
    class PingGraph* m_graph;
    const class PingHistory* m_history = nullptr;
    bool m_asking = false;
    QTimer* m_ageTimer;
    QDateTime m_dataTime;
    QDateTime m_seen;   // a server down now: when its players and settings were its answer
    QString m_address;
    QString m_graphOf;   // the address the graph shows
};
