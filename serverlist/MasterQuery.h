#pragma once
#include "ServerEndpoint.h"
#include "net/LocalAddresses.h"
#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>

class QTimer;
class QUdpSocket;

// Server addresses from Quake 2 master servers: "query" to every master at once, the answer
// "servers " followed by 6 bytes of address and port per server, possibly over several datagrams.
// The union of what all masters name, each once. A master is hostile until shown otherwise: its
// answers are read only until it is done, entries that are no server address are skipped, and
// the whole answer holds at most MaxServers entries. Where its servers may go is the prober's
// rule for every stranger's source (TargetPolicy): it learns whether the master is this machine.
class MasterQuery : public QObject {
    Q_OBJECT
public:
    static constexpr int QuietMs = 1000;   // an answering master is done once quiet this long
    static constexpr int MaxServers = 100000;

    explicit MasterQuery(QObject* parent = nullptr);
    ~MasterQuery() override;

    static QStringList defaultMasters();   // "host:port" texts
    struct Entry {
        quint32 ip = 0;   // host byte order
        quint16 port = 0;
    };
    // The entries a master's answer names, as sent; none for a datagram that is no master answer.
    static QVector<Entry> parseReply(const QByteArray& datagram, bool* isReply = nullptr);

    static constexpr int WaitMs = 3000;   // for every master's answer
    // `local`: this machine's addresses where the caller has read them already.
    void start(const QStringList& masters, int waitMs = WaitMs, const LocalAddresses* local = nullptr);
    void stop();   // closes the socket: nothing more is read
    bool running() const { return m_running; }
    QStringList servers() const;                             // every server taken, in the order they came
    const QStringList& silent() const { return m_silent; }   // masters that did not answer
    struct Cut {
        QString master;
        int servers = 0;   // taken before its time ran out
    };
    const QVector<Cut>& cutShort() const { return m_cut; }   // masters still sending at the end
    int waitMs() const { return m_waitMs; }
    const QStringList& problems() const { return m_problems; }   // said at once (a name not found)
    int skipped() const { return m_skipped; }                    // entries not taken
    bool overflowed() const { return m_overflowed; }             // more than MaxServers named

signals:
    // Servers no master had named before, as they come, and whether that master is this machine.
    void found(const QVector<ServerEndpoint>& servers, bool fromThisMachine);
    void problem(const QString& text);
    void finished();

private:
    struct Master;
    void ask(Master& m);
    void onReadable();
    void take(Master& from, const QVector<Entry>& entries);
    void addMaster(const QString& text, quint64 generation);
    void lookupFailed(Master& m, const QString& text);
    void checkDone();
    void finish();
    void closeSocket();

    std::vector<std::unique_ptr<Master>> m_masters;
    QUdpSocket* m_socket = nullptr;
    QTimer* m_deadline;
    QTimer* m_quiet;
    QVector<quint64> m_servers;   // address << 16 | port: small, for a hundred thousand
    QStringList m_silent;
    QVector<Cut> m_cut;
    int m_waitMs = 3000;
    QStringList m_problems;
    QSet<quint64> m_seen;
    LocalAddresses m_local;
    int m_skipped = 0;
    bool m_overflowed = false;
    bool m_running = false;
    quint64 m_generation = 0;
};
