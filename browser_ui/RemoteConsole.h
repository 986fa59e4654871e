#pragma once
#include "serverlist/ServerEndpoint.h"
#include <QStringList>
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RconClient;
class SecretStore;

// The commands typed in a console, for the up and down arrows: the newest last, each once.
class CommandHistory {
public:
    void add(const QString& command);
    // The command before (older) or after (newer) the one shown; `typed` is kept to come back to.
    QString older(const QString& typed);
    QString newer();
    const QStringList& commands() const { return m_commands; }
    static constexpr int MaxCommands = 100;

private:
    QStringList m_commands;
    qsizetype m_at = 0;   // == size: the line being typed
    QString m_typed;
};

// "Remote console…": a server's console over rcon, its password kept like a join password.
class RemoteConsole : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 108;   // in the program's help document
    RemoteConsole(const ServerEndpoint& server, const QString& name, SecretStore& store, QWidget* parent = nullptr);
    QLineEdit* passwordBox() const { return m_password; }
    QLineEdit* commandBox() const { return m_command; }
    QPlainTextEdit* output() const { return m_output; }
    QCheckBox* rememberBox() const { return m_remember; }
    CommandHistory& history() { return m_history; }
    void send();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void print(const QString& text);
    ServerEndpoint m_server;
    SecretStore& m_store;
    RconClient* m_client;
    QLineEdit* m_password;
    QCheckBox* m_remember;
    QLineEdit* m_command;
    QPushButton* m_send;
    QPlainTextEdit* m_output;
    CommandHistory m_history;
    QString m_keptPassword;   // what the store holds, to write only a changed one
};
