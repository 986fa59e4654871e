#pragma once
#include <QObject>
#include <QString>
#include <functional>

class JoinFlow;
class QWidget;
class RefreshSession;
class RemoteConsole;
class SecretStore;
class ServerSortModel;
class ServerTableModel;
class ViewKeeper;
class frmMatch;
struct ProbeResult;

// What the browser's actions do to the selected servers, or to those the table shows: join,
// spectate, the remote console, the favourites, the address, hops, the Ping Matcher. The window
// gives it its parts; what it has to say goes to the status line.
class ServerCommands : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QWidget* window;
        RefreshSession* session;
        ServerTableModel* model;
        ServerSortModel* sort;
        ViewKeeper* view;
        JoinFlow* join;
        SecretStore* secrets;
        std::function<void(const QString&)> say;
        std::function<void()> favoritesChanged;                     // after the browser changed the file
        const std::function<void(RemoteConsole&)>* consoleOpened;   // tests
        const std::function<void(frmMatch&)>* matcherShown;         // tests
    };
    ServerCommands(Parts parts, QObject* parent);

    void refreshSelected();
    void join(bool spectate);
    void forgetPasswords();
    void openRemoteConsole();
    void addServer();
    void addFavorite();
    void removeFavorite();
    void copyAddress();
    void countHopsShown();
    void countHopsSelected();
    void saveForMatcher();
    void compareWithGroup();

private:
    QList<int> selected() const;
    QList<int> shown() const;   // in the table's order
    // The first selected row, when its server has an address; otherwise says it has none to `forWhat`.
    const ProbeResult* selectedServer(const QString& forWhat);
    Parts m_p;
};
