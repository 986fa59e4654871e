#pragma once
#include <QObject>

class QLabel;
class QProgressBar;
class QStatusBar;
class RefreshSession;
class ServerSortModel;

// The browser's status bar: what the session says, its progress, how many servers are shown of
// how many, and when the last refresh ended.
class BrowserStatus : public QObject {
    Q_OBJECT
public:
    BrowserStatus(QStatusBar* bar, RefreshSession* session, ServerSortModel* sort);

    void say(const QString& text);
    void setBusy(bool busy);
    void showCount();
    void refreshEnded();

    QLabel* text;
    QProgressBar* progress;
    QLabel* shownCount;
    QLabel* lastRefresh;

private:
    RefreshSession* m_session;
    ServerSortModel* m_sort;
    bool m_busy = false;
};
