#pragma once
#include "ServerEndpoint.h"
#include "net/IpAddress.h"
#include <QObject>
#include <QStringList>
#include <QVector>

class QTimer;
class QUdpSocket;

// Quake 2 servers on the local network: "info 34" broadcast to ports 27910 to 27913 on every
// interface's broadcast address, and sent to the IPv6 all-nodes group (ff02::1) on every
// interface that has IPv6; the servers that answer within the wait, from the networks asked.
class LanSearch : public QObject {
    Q_OBJECT
public:
    explicit LanSearch(QObject* parent = nullptr);
    ~LanSearch() override;
    // False, with the reason, when there is no network to search or no socket.
    bool start(int waitMs = 1000, QString* error = nullptr);
    void stop();
    bool running() const { return m_running; }
    const QVector<ServerEndpoint>& servers() const { return m_servers; }
    int skipped() const { return m_skipped; }   // answers from outside the subnets asked

    struct Subnet {
        quint32 network = 0, mask = 0;
    };
    // Whether a datagram is a server's answer to the search, and from a host on a subnet asked.
    static bool isAnswer(const QByteArray& datagram, quint32 sender, quint16 port, const QVector<Subnet>& subnets);
    // The same for IPv6: a link-local sender on an interface asked, or one inside a prefix asked.
    struct Prefix6 {
        IpAddress network;
        int length = 0;
        int interfaceIndex = 0;
    };
    static bool isAnswer6(const QByteArray& datagram, const IpAddress& sender, quint16 port,
                          const QVector<Prefix6>& prefixes);

signals:
    void finished();

private:
    void take(QUdpSocket* socket);
    int askIpv6();
    QUdpSocket* m_socket = nullptr;
    QUdpSocket* m_socket6 = nullptr;   // none where the system has no IPv6
    QVector<Prefix6> m_prefixes;
    QTimer* m_deadline;
    QVector<ServerEndpoint> m_servers;
    QVector<Subnet> m_subnets;
    int m_skipped = 0;
    bool m_running = false;
};
