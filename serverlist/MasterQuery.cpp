#include "MasterQuery.h"
#include "ServerAddress.h"
#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace {
const QByteArray Header("\xFF\xFF\xFF\xFF", 4);
constexpr int QuietMs = 300;
}

struct MasterQuery::Master {
    QString text;
    QHostAddress address;
    quint16 port = 27900;
    bool answered = false;
    qint64 lastAnswer = 0;
};

MasterQuery::MasterQuery(QObject* parent)
    : QObject(parent),
      m_deadline(new QTimer(this)),
      m_quiet(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &MasterQuery::finish);
    m_quiet->setInterval(50);
    connect(m_quiet, &QTimer::timeout, this, [this] {
        // Done when every master has answered and none has said more for a while.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const auto& m : m_masters)
            if (!m->answered || now - m->lastAnswer < QuietMs)
                return;
        finish();
    });
}

MasterQuery::~MasterQuery() = default;

QStringList MasterQuery::defaultMasters()
{
    return {QStringLiteral("master.quake.services:27900"), QStringLiteral("master.rlogin.dk:27900"),
            QStringLiteral("master.quakeservers.net:27900")};
}

QStringList MasterQuery::parseReply(const QByteArray& datagram, bool* isReply)
{
    QByteArray d = datagram;
    if (d.startsWith(Header))
        d = d.mid(4);
    // "servers " as the masters send it; some end the word with a line feed instead.
    const bool reply = d.startsWith("servers ") || d.startsWith("servers\n");
    if (isReply)
        *isReply = reply;
    if (!reply)
        return {};
    QStringList out;
    for (qsizetype at = 8; at + 6 <= d.size(); at += 6) {
        const auto* b = reinterpret_cast<const quint8*>(d.constData() + at);
        const quint32 ip = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
        const quint16 port = static_cast<quint16>(b[4] << 8 | b[5]);
        if (ip == 0 || port == 0)
            continue;
        out << QHostAddress(ip).toString() + QLatin1Char(':') + QString::number(port);
    }
    return out;
}

void MasterQuery::start(const QStringList& masters, int waitMs)
{
    stop();
    m_servers.clear();
    m_silent.clear();
    m_seen.clear();
    m_masters.clear();
    delete m_socket;
    m_socket = new QUdpSocket(this);
    m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    connect(m_socket, &QUdpSocket::readyRead, this, &MasterQuery::onReadable);
    m_running = true;
    const quint64 generation = ++m_generation;
    for (const QString& text : masters) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            continue;
        auto m = std::make_unique<Master>();
        m->text = t;
        const ServerAddress::Entry e = ServerAddress::split(t);
        // A master named without a port listens on the master port, not the game's.
        const int port = t.contains(QLatin1Char(':')) ? ServerAddress::portNumber(e.port) : 27900;
        m->port = static_cast<quint16>(port > 0 && port <= 65535 ? port : 27900);
        Master* raw = m.get();
        m_masters.push_back(std::move(m));
        if (ServerAddress::isName(e.host)) {
            // Looked up without blocking; a name not found is a silent master.
            QHostInfo::lookupHost(e.host, this, [this, raw, generation](const QHostInfo& info) {
                if (generation != m_generation || !m_running)
                    return;
                for (const QHostAddress& a : info.addresses())
                    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                        raw->address = a;
                        ask(*raw);
                        return;
                    }
            });
        } else {
            raw->address = QHostAddress(e.host);
            ask(*raw);
        }
    }
    if (m_masters.empty()) {
        finish();
        return;
    }
    m_deadline->start(waitMs);
    m_quiet->start();
}

void MasterQuery::ask(Master& m)
{
    if (m.address.isNull() || m.address.protocol() != QAbstractSocket::IPv4Protocol)
        return;
    m_socket->writeDatagram(Header + "query\n", m.address, m.port);
}

void MasterQuery::onReadable()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        // Only a master we asked, from the address and port we asked.
        Master* from = nullptr;
        for (const auto& m : m_masters)
            if (m->address.isEqual(d.senderAddress(), QHostAddress::ConvertV4MappedToIPv4) && m->port == d.senderPort())
                from = m.get();
        if (!from)
            continue;
        bool isReply = false;
        const QStringList servers = parseReply(d.data(), &isReply);
        if (!isReply)
            continue;
        from->answered = true;
        from->lastAnswer = QDateTime::currentMSecsSinceEpoch();
        QStringList fresh;
        for (const QString& s : servers)
            if (!m_seen.contains(s)) {
                m_seen.insert(s);
                m_servers << s;
                fresh << s;
            }
        if (!fresh.isEmpty())
            emit found(fresh);
    }
}

void MasterQuery::stop()
{
    ++m_generation;
    m_running = false;
    m_deadline->stop();
    m_quiet->stop();
}

void MasterQuery::finish()
{
    if (!m_running)
        return;
    stop();
    for (const auto& m : m_masters)
        if (!m->answered)
            m_silent << m->text;
    emit finished();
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
    delete m_socket;
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        if (error)
            *error = QStringLiteral("Could not open a network socket for the local search: %1.")
                         .arg(m_socket->errorString());
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, [this] {
        while (m_socket->hasPendingDatagrams()) {
            const QNetworkDatagram d = m_socket->receiveDatagram();
            if (!d.data().startsWith(Header + "info"))
                continue;
            const QString s = QHostAddress(d.senderAddress().toIPv4Address()).toString() + QLatin1Char(':')
                + QString::number(d.senderPort());
            if (!m_servers.contains(s))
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
            for (quint16 port = 27910; port <= 27913; ++port)
                sent += m_socket->writeDatagram(Header + "info 34\n", e.broadcast(), port) > 0;
        }
    }
    if (sent == 0) {
        if (error)
            *error = QStringLiteral("No local network to search: no interface with a broadcast address is up.");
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
}
