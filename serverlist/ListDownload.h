#pragma once
#include "HttpListReader.h"
#include "ListFetch.h"
#include "net/DsSocket.h"
#include <QObject>
#include <QStringList>
#include <optional>

struct ProgramState;
struct MainControls;

// The server list download over HTTP: the handlers of the main window's stream socket.
class ListDownload : public QObject {
    Q_OBJECT
public:
    ListDownload(ProgramState& state, MainControls& controls, QObject* parent = nullptr);

    // The request sent for `url`, every line ended by CR LF.
    static QString requestText(const QString& url);
    // Host and port to connect to for the host part of a URL ("h:81" gives h and 81; 80 without a port).
    static std::pair<QString, int> connectTarget(const QString& urlHost);

    // Far above any real Quake 2 list: an endless or huge body must not fill memory.
    static constexpr int MaxListLines = ListFetch::MaxListLines;
    static QString cutText();   // "List cut at 100,000 lines"

    // Sets up and connects the socket for ListUrl; the refresh then waits on DownloadActive.
    std::optional<DsSocket::Error> connectToList();
    // Cancel: closes the connection and drops what was not stored yet.
    void stop();

private:
    void onConnected();
    void onReadyToSend();
    void onDataArrived(const QString& line);
    void onClosed();
    void flush();
    void onSocketError(int number, const QString& description);
    void startSecure(const class QUrl& url, int redirectsSoFar);
    void onSecureFinished(const QString& error);

    ProgramState& m_state;
    MainControls& m_c;
    HttpListReader m_reader;
    QStringList m_pending;   // stored lines not yet in lbHost
    class SecureFetch* m_secure;
};
