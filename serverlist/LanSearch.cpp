#include "LanSearch.h"
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace {
const QByteArray Header("\xFF\xFF\xFF\xFF", 4);
}

bool LanSearch::isAnswer(const QByteArray& datagram, quint32 sender, quint16 port, const QVector<Subnet>& subnets)
{
    if (!datagram.startsWith(Header + "info") || port == 0)
        return false;
    // Only a host on a subnet we asked: anyone else answering is not on this network.
    return std::any_of(subnets.cbegin(), subnets.cend(),
                       [sender](const Subnet& s) { return s.mask != 0 && (sender & s.mask) == s.network; });
}

LanSearch::LanSearch(QObject* parent)
    : QObject(parent),
      m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        stop();
        emit finished();
    });
}

LanSearch::~LanSearch() = default;

bool LanSearch::start(int waitMs, QString* error)
{
    stop();
    m_servers.clear();
    m_subnets.clear();
    m_skipped = 0;
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        if (error)
            *error = QStringLiteral("Could not open a network socket for the local search: %1.")
                         .arg(m_socket->errorString());
        stop();
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, [this] {
        for (int k = 0; k < 256 && m_socket && m_socket->hasPendingDatagrams(); ++k) {
            const QNetworkDatagram d = m_socket->receiveDatagram(64 * 1024);
            bool v4 = false;
            const quint32 ip = d.senderAddress().toIPv4Address(&v4);
            if (!d.data().startsWith(Header + "info"))
                continue;
            if (!v4 || !isAnswer(d.data(), ip, static_cast<quint16>(d.senderPort()), m_subnets)) {
                ++m_skipped;
                continue;
            }
            const QString s = QHostAddress(ip).toString() + QLatin1Char(':') + QString::number(d.senderPort());
            if (!m_servers.contains(s) && m_servers.size() < 4096)
                m_servers << s;
        }
    });
    int sent = 0;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || !(i.flags() & QNetworkInterface::CanBroadcast))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol || e.broadcast().isNull())
                continue;
            const quint32 mask = e.netmask().toIPv4Address();
            m_subnets.append({e.ip().toIPv4Address() & mask, mask});
            for (quint16 port = 27910; port <= 27913; ++port)
                sent += m_socket->writeDatagram(Header + "info 34\n", e.broadcast(), port) > 0;
        }
    }
    if (sent == 0) {
        if (error)
            *error = QStringLiteral("No local network to search: no interface with a broadcast address is up.");
        stop();
        return false;
    }
    m_running = true;
    m_deadline->start(waitMs);
    return true;
}

void LanSearch::stop()
{
    m_running = false;
    m_deadline->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}
