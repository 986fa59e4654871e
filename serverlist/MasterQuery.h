#pragma once
#include <QSet>
#include <QObject>
#include <QStringList>
#include <memory>

class QTimer;
class QUdpSocket;

// Server addresses from Quake 2 master servers: "query" to every master at once, the answer
// "servers " followed by 6 bytes of address and port per server, possibly over several datagrams.
// The union of what all masters name, each once; a master silent for the whole wait is named.
class MasterQuery : public QObject {
    Q_OBJECT
public:
    explicit MasterQuery(QObject* parent = nullptr);
    ~MasterQuery() override;

    static QStringList defaultMasters();   // "host:port" texts
    // The servers a master's answer names ("a.b.c.d:port"); empty for no answer of a master.
    static QStringList parseReply(const QByteArray& datagram, bool* isReply = nullptr);

    void start(const QStringList& masters, int waitMs = 3000);
    void stop();
    bool running() const { return m_running; }
    const QStringList& servers() const { return m_servers; }
    const QStringList& silent() const { return m_silent; }   // masters that did not answer

signals:
    void found(const QStringList& servers);   // servers no master had named before, as they come
    void finished();

private:
    struct Master;
    void ask(Master& m);
    void onReadable();
    void finish();

    std::vector<std::unique_ptr<Master>> m_masters;
    QUdpSocket* m_socket = nullptr;
    QTimer* m_deadline;
    QTimer* m_quiet;   // an answering master is done once it has been quiet a while
    QStringList m_servers;
    QStringList m_silent;
    QSet<QString> m_seen;
    bool m_running = false;
    quint64 m_generation = 0;
};

// Quake 2 servers on the local network: "info 34" broadcast to ports 27910 to 27913 on every
// interface's broadcast address; the servers that answer within the wait.
class LanSearch : public QObject {
    Q_OBJECT
public:
    explicit LanSearch(QObject* parent = nullptr);
    ~LanSearch() override;
    // False, with the reason, when there is no network to search or no socket.
    bool start(int waitMs = 1000, QString* error = nullptr);
    void stop();
    bool running() const { return m_running; }
    const QStringList& servers() const { return m_servers; }

signals:
    void finished();

private:
    QUdpSocket* m_socket = nullptr;
    QTimer* m_deadline;
    QStringList m_servers;
    bool m_running = false;
};
