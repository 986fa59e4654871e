#pragma once
#include <QObject>
#include <functional>

class QLineEdit;
class QTimer;
class RefreshSession;
class ServerTableModel;
class SourcesBar;
struct BrowserSources;

// What the sources bar's buttons and the timer of "Refresh every" do: the masters and buddies
// asked in words, a list address from the clipboard, and the refreshes the timer starts (never on
// top of one already running).
class SourceCommands : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QWidget* window;
        SourcesBar* bar;
        RefreshSession* session;
        ServerTableModel* model;
        std::function<void(const QString&)> say;
        std::function<void(const BrowserSources&)> refresh;
        std::function<void()> changed;         // the settings changed
        std::function<void()> filterChanged;   // the buddies changed
    };
    SourceCommands(Parts parts, QObject* parent);
    QTimer* autoTimer() const { return m_autoTimer; }

    void editMasters();
    void editBuddies();
    void pasteListAddress();
    void applyAutoRefresh();   // the bar's box and minutes, as they are now
    static void focusBox(QLineEdit* box);

private:
    void autoRefresh();
    Parts m_p;
    QTimer* m_autoTimer;
};
