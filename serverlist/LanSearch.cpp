/*
 * Asks every network the machine is on for servers and gathers the answers until one deadline.
 * start() opens the sockets and, while sending, notes each network it asks in m_subnets or
 * m_prefixes. take() later holds every info answer's sender against those notes, so a network must
 * be noted for its servers to count. stop() closes the sockets but leaves the servers found, which
 * stay readable until the next start().
 */
#include "LanSearch.h"
#include "ServerEndpoint.h"
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace {
const QByteArray Header("\xFF\xFF\xFF\xFF", 4);
}

// `sender` and the subnets are in host byte order, as toIPv4Address() gives them, so the masks
// apply directly.
bool LanSearch::isAnswer(const QByteArray& datagram, quint32 sender, quint16 port, const QVector<Subnet>& subnets)
{
    if (!datagram.startsWith(Header + "info") || port == 0)
        return false;
    // Only a host on a subnet we asked: anyone else answering is not on this network. Never the
    // subnet's own network or broadcast address (below /30): a datagram there reaches them all.
    return std::any_of(subnets.cbegin(), subnets.cend(), [sender](const Subnet& s) {
        const bool edge = s.mask < 0xFFFFFFFEu && (sender == s.network || sender == (s.network | ~s.mask));
        // A zero mask would match every sender, since sender & 0 equals a network of 0.
        return s.mask != 0 && (sender & s.mask) == s.network && !edge;
    });
}

bool LanSearch::isAnswer6(const QByteArray& datagram, const IpAddress& sender, quint16 port,
                          const QVector<Prefix6>& prefixes)
{
    if (!datagram.startsWith(Header + "info") || port == 0 || !sender.isV6() || !sender.isUnicastTarget())
        return false;
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&sender](const Prefix6& p) {
        // Link-local addresses repeat on every link, so the address itself proves nothing: the
        // interface it came in on decides.
        if (sender.isLinkLocal())
            return int(sender.scopeId()) == p.interfaceIndex;
        const quint8* a = sender.bytes();
        const quint8* n = p.network.bytes();
        // Compares the first p.length bits, highest bit of each byte first: bit 10 is in byte 1,
        // shifted down by 5. A /64 prefix thus compares bytes 0 to 7.
        for (int bit = 0; bit < p.length; ++bit)
            if (((a[bit / 8] ^ n[bit / 8]) >> (7 - bit % 8)) & 1)
                return false;
        // Length 0 marks an entry for link-local neighbours; without this test its empty
        // comparison would accept any other sender.
        return p.length > 0;
    });
}

LanSearch::LanSearch(QObject* parent)
    : QObject(parent),
      m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        // Stopped before the signal, so a slot sees running() false and may call start() at once.
        // A stop() by the caller emits nothing.
        stop();
        emit finished();
    });
}

LanSearch::~LanSearch() = default;

bool LanSearch::start(int waitMs, QString* error)
{
    // Closes an earlier search first, so its late answers can't land in the lists cleared below.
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
    connect(m_socket, &QUdpSocket::readyRead, this, [this] { take(m_socket); });
    // Counts the datagrams that went out, not interfaces: one that can't be sent to is passed
    // over, and the search fails only when none left at all.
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
    sent += askIpv6();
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

void LanSearch::take(QUdpSocket* socket)
{
    // Bounded, so a flood of datagrams holds the event loop for 256 of them at most per call.
    for (int k = 0; k < 256 && socket && socket->hasPendingDatagrams(); ++k) {
        const QNetworkDatagram d = socket->receiveDatagram(64 * 1024);
        // Other traffic is dropped uncounted: m_skipped counts info answers whose sender was
        // refused.
        if (!d.data().startsWith(Header + "info"))
            continue;
        const quint16 port = static_cast<quint16>(d.senderPort());
        const QHostAddress from = d.senderAddress();
        bool v4 = false;
        // An IPv4-mapped IPv6 sender also sets v4, and is then checked against the IPv4 subnets.
        const quint32 ip = from.toIPv4Address(&v4);
        IpAddress sender;
        if (v4 && isAnswer(d.data(), ip, port, m_subnets))
            sender = IpAddress::v4(ip);
        else if (!v4 && from.protocol() == QAbstractSocket::IPv6Protocol) {
            // Qt gives the scope as text, usually the interface's name, while isAnswer6() compares
            // index numbers.
            const IpAddress six = IpAddress::v6(from.toIPv6Address().c,
                                                QNetworkInterface::interfaceIndexFromName(from.scopeId()));
            if (isAnswer6(d.data(), six, port, m_prefixes))
                sender = six;
        }
        if (sender.isNull()) {
            ++m_skipped;
            continue;
        }
        const ServerEndpoint server{sender, port};
        // A server reached through two interfaces answers twice but is listed once. Once 4096 are
        // held, further ones are dropped without counting as skipped.
        if (!m_servers.contains(server) && m_servers.size() < 4096)
            m_servers << server;
    }
}

// Returns how many datagrams went out; 0 is no error here, as start() adds it to the IPv4 count.
int LanSearch::askIpv6()
{
    m_prefixes.clear();
    m_socket6 = new QUdpSocket(this);
    if (!m_socket6->bind(QHostAddress(QHostAddress::AnyIPv6), 0)) {
        delete m_socket6;   // no IPv6 here: the IPv4 search alone
        m_socket6 = nullptr;
        return 0;
    }
    connect(m_socket6, &QUdpSocket::readyRead, this, [this] { take(m_socket6); });
    int sent = 0;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || !(i.flags() & QNetworkInterface::CanMulticast)
            || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        bool hasIpv6 = false;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv6Protocol)
                continue;
            hasIpv6 = true;
            // Link-local addresses are left out because the one entry below covers them for the
            // whole interface.
            if (!e.ip().isLinkLocal())
                m_prefixes.append({IpAddress::v6(e.ip().toIPv6Address().c), e.prefixLength(), i.index()});
        }
        if (!hasIpv6)
            continue;
        m_prefixes.append({IpAddress(), 0, i.index()});   // its link-local neighbours
        // The group of every node on this link; its scope is the interface.
        QHostAddress allNodes(QStringLiteral("ff02::1"));
        // ff02::1 exists on every link, so without a scope the address doesn't say which interface
        // to send on.
        allNodes.setScopeId(i.name());
        for (quint16 port = 27910; port <= 27913; ++port)
            sent += m_socket6->writeDatagram(Header + "info 34\n", allNodes, port) > 0;
    }
    return sent;
}

void LanSearch::stop()
{
    m_running = false;
    m_deadline->stop();
    // Disconnected before the delayed deletion, so a socket still waiting to be deleted no longer
    // calls take().
    for (QUdpSocket** s : {&m_socket, &m_socket6}) {
        if (!*s)
            continue;
        (*s)->disconnect(this);
        (*s)->deleteLater();
        *s = nullptr;
    }
}
