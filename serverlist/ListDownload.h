#pragma once
#include "ListFetch.h"
#include "net/DsSocket.h"
#include <QObject>
#include <QStringList>
#include <optional>

struct ProgramState;
struct MainControls;

// The main window's server list download: the list fetch on the window's stream socket, its
// lines into lbHost, its steps in the window's status line and log.
class ListDownload : public QObject {
    Q_OBJECT
public:
    ListDownload(ProgramState& state, MainControls& controls, QObject* parent = nullptr);

    static QString requestText(const QString& url) { return ListFetch::requestText(url); }
    static std::pair<QString, int> connectTarget(const QString& urlHost) { return ListFetch::connectTarget(urlHost); }
    // Far above any real Quake 2 list: an endless or huge body must not fill memory.
    static constexpr int MaxListLines = ListFetch::MaxListLines;
    static QString cutText() { return ListFetch::cutText(); }

    // Starts the download of `address` (ListUrl when none is given); the refresh then waits on
    // DownloadActive. The socket's error when the connection failed at once.
    std::optional<DsSocket::Error> connectToList(const std::optional<ListAddress>& address = std::nullopt);
    // Cancel: closes the connection and drops what was not stored yet.
    void stop();

private:
    void onStored(const QString& line, int received);
    void onFinished(const QString& error, const QString& note);
    void flush();

    ProgramState& m_state;
    MainControls& m_c;
    ListFetch* m_fetch;
    QStringList m_pending;         // stored lines not yet in lbHost
    QString m_saidError;           // the HTTP error the status line already says
    bool m_socketFailed = false;   // and the socket's error
};
