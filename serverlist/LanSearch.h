#pragma once
#include <QObject>
#include <QStringList>

class QTimer;
class QUdpSocket;

// Quake 2 servers on the local network: "info 34" broadcast to ports 27910 to 27913 on every
// interface's broadcast address; the servers that answer within the wait, from the subnets asked.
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
    int skipped() const { return m_skipped; }   // answers from outside the subnets asked

    struct Subnet {
        quint32 network = 0, mask = 0;
    };
    // Whether a datagram is a server's answer to the search, and from a host on a subnet asked.
    static bool isAnswer(const QByteArray& datagram, quint32 sender, quint16 port, const QVector<Subnet>& subnets);

signals:
    void finished();

private:
    QUdpSocket* m_socket = nullptr;
    QTimer* m_deadline;
    QStringList m_servers;
    QVector<Subnet> m_subnets;
    int m_skipped = 0;
    bool m_running = false;
};
