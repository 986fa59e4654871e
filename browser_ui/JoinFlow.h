#pragma once
#include "BrowserActions.h"
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QWidget;
class SecretStore;
struct ProbeResult;

// Joining a server, or spectating on it: a server that asks for a password gets the one kept in
// the secret store, or one the player gives (kept there when asked to), before the game starts.
class JoinFlow : public QObject {
    Q_OBJECT
public:
    JoinFlow(SecretStore& store, BrowserActions::Game& game, QWidget* parent);
    ~JoinFlow() override;
    // `said` gets the status line's words, once the game started or did not.
    void join(const ProbeResult& server, bool spectate, const std::function<void(const QString&)>& said);
    // Forgets what the store keeps for this address (join, spectate and remote console).
    void forget(const QString& address, const std::function<void(const QString&)>& said);
    static QString key(const QString& kind, const QString& address) { return kind + QLatin1Char('/') + address; }
    // Told each address the game started for.
    std::function<void(const QString& address)> played;

private:
    void ask(const QString& name, const QString& address, const QString& key, GameLaunch::Join join, bool canRemember,
             const QString& whyNot, const std::function<void(const QString&)>& said);
    void start(const QString& address, const GameLaunch::Join& join, const QString& how,
               const std::function<void(const QString&)>& said);
    SecretStore& m_store;
    BrowserActions::Game& m_game;
    QPointer<QWidget> m_parent;
    QStringList m_handed;   // files that hand the game its passwords, not yet removed
};
