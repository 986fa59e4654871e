#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QHash>
#include <netinet/in.h>

class QUdpSocket;

// One simulated Quake 2 server answering "info N" and "status" as a real one does.
struct SimConfig {
    QHostAddress address = QHostAddress(QStringLiteral("127.0.0.1"));
    quint16 port = 27910;
    int protocol = 34;
    QString name = QStringLiteral("Simulated Server");
    QString map = QStringLiteral("q2dm1");
    int maxClients = 16;
    QList<QByteArray> players;   // lines "score ping \"name\""
    int delayMs = 0;
    bool silent = false;
    // Share of the queries left unanswered, spread evenly (0.3: three of every ten, never two in a
    // row), so that a test of loss gives the same result every run.
    double dropRate = 0.0;
    double dropCarry = 0.0;
    QString game;       // the "game" setting of a mod server; none by default
    int dmflags = -1;   // sent as "dmflags" when set
    // Faults: "" (none), "nolf" (no line feed), "empty", "big", "garbage", "lf", "burst", "othersource",
    // "otheraddress".
    QString fault;
    int burst = 1000;
    // "password" and "spectator_password": reported in "needpass" (1 and 2), as the game does.
    QString password, spectatorPassword;
    QString rconPassword;     // "rcon_password": none, no remote console
    QByteArray statusCache;   // its status answer, once made

    // Whether to leave this query unanswered.
    bool dropNext()
    {
        dropCarry += dropRate;
        if (dropCarry < 1.0)
            return false;
        dropCarry -= 1.0;
        return true;
    }
};

// Where the simulated servers send their heartbeats, as real servers send them to their master:
// "heartbeat" and the status at start, then every `seconds`.
struct Heartbeat {
    QList<QPair<QHostAddress, quint16>> masters;
    int seconds = 300;
};

class Q2Sim : public QObject {
public:
    explicit Q2Sim(const SimConfig& config, QObject* parent = nullptr);
    bool start(QString* error);
    void startHeartbeats(const Heartbeat& h);
    static QByteArray infoReply(const SimConfig& c, int askedProtocol);
    static QByteArray statusReply(const SimConfig& c);
    // The answer to "rcon PASSWORD COMMAND", one datagram per full output buffer as the game's
    // server sends it; changes the map for "map NAME".
    static QList<QByteArray> rconReply(SimConfig& c, const QByteArray& request);

private:
    void onReadable();
    void reply(const QByteArray& request, const QHostAddress& to, quint16 port);
    SimConfig m_config;
    QUdpSocket* m_socket;
    QUdpSocket* m_other = nullptr;
};

// Many servers on one port, each on a socket bound to its own address only (nothing else on the
// machine is taken), all read through one epoll set: it costs the same for 10 servers as for
// 10,000. A LAN search reaches them through a socket on each of their subnets' broadcast address.
class Q2SimGroup : public QObject {
public:
    Q2SimGroup(quint16 port, QObject* parent = nullptr);
    ~Q2SimGroup() override;
    void add(const SimConfig& config);
    bool start(QString* error);
    void startHeartbeats(const Heartbeat& h);

private:
    struct Socket {
        int fd = -1;
        int server = -1;   // index into m_servers; -1: a broadcast address, every server's there
        quint32 address = 0;
    };
    bool open(quint32 address, int server, QString* error);
    void onReadable();
    void answer(int fd, SimConfig& server, const QByteArray& command, const sockaddr_in& to);
    void send(const QByteArray& data, int fd, const sockaddr_in& to);
    quint16 m_port;
    int m_epoll = -1;
    QList<SimConfig> m_servers;
    QList<Socket> m_sockets;
    QList<int> m_serverFd;   // by server
};

// A Quake 2 master server: takes the heartbeats servers send it ("heartbeat", "shutdown") and
// answers the master query ("query") with "servers " and 6 bytes of address and port per server,
// at most `perDatagram` servers to a datagram.
class Q2Master : public QObject {
public:
    Q2Master(const QHostAddress& address, quint16 port, int perDatagram, QObject* parent = nullptr);
    bool start(QString* error);
    // Servers it names from the start, as if each had sent its heartbeat.
    void name(const QList<QPair<quint32, quint16>>& servers) { m_servers += servers; }

private:
    void onReadable();
    QHostAddress m_address;
    quint16 m_port;
    int m_perDatagram;
    QUdpSocket* m_socket;
    QList<QPair<quint32, quint16>> m_servers;   // in the order their first heartbeat came
};

// Parses "addr:port;key=value;flag;..." into a configuration.
bool parseServerLine(const QString& line, SimConfig& out, QString* error);
