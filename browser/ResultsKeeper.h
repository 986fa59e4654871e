#pragma once
#include "PingHistory.h"
#include <QObject>
#include <QString>

class QThreadPool;
class RefreshSession;

// The last refresh's results kept for the next start, and shown from there at start: written on
// a thread of its own, one file at a time (thousands of rows are a few megabytes).
class ResultsKeeper : public QObject {
    Q_OBJECT
public:
    ResultsKeeper(RefreshSession* session, QObject* parent);
    ~ResultsKeeper() override;
    void keep();   // after a refresh: its rows, the ping history and the counted hops
    void wait();   // until the last write is on disk
    // The kept results into the session's rows; the status line's words (empty: none were kept).
    QString showKept();

signals:
    void failed(const QString& text);   // for the status line

private:
    RefreshSession* m_session;
    QThreadPool* m_writer;
    PingHistory m_history;   // the writer's own, as its last keep left it
    int m_inFlight = 0;      // keeps whose history has not come back yet
};
