#pragma once
#include "serverlist/ServerEndpoint.h"
#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

class QSocketNotifier;
class QTimer;

// The Quake 2 remote console: "rcon <password> <command>" to a server, and its answer as the game
// sends it, "print\n" and text, one datagram per full output buffer, joined here. One command
// at a time. The socket is connected to the server, so only its datagrams are read.
class RconClient : public QObject {
    Q_OBJECT
public:
    explicit RconClient(const ServerEndpoint& server, QObject* parent = nullptr);
    ~RconClient() override;
    // False, with the reason in `problem`, for a password or command the exchange cannot carry.
    bool send(const QString& password, const QString& command, QString* problem);
    bool busy() const { return m_busy; }
    const ServerEndpoint& server() const { return m_server; }
    // What the password and command may hold; the problem in words, or nothing.
    static QString passwordProblem(const QString& password);
    static QString commandProblem(const QString& command);
    // The datagram sent, and the text of an answer's datagram (none: not an answer).
    static QByteArray request(const QString& password, const QString& command);
    static std::optional<QString> answerText(const QByteArray& datagram);
    static constexpr int AnswerWaitMs = 3000;   // for the first datagram
    static constexpr int QuietMs = 300;         // after the last one: the answer is whole
    static constexpr int MaxAnswerBytes = 256 * 1024;
    // The whole answer, however the server spaces its datagrams: one that keeps sending (empty
    // ones too) holds the console no longer than this.
    static constexpr int MaxAnswerMs = 5000;

signals:
    void answered(const QString& text);
    void failed(const QString& problem);

private:
    void onReadable();
    void finish();
    ServerEndpoint m_server;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_wait;
    QTimer* m_total;
    QString m_text;
    qsizetype m_bytes = 0;
    bool m_busy = false;
    bool m_any = false;
};
