#include "MasterQuery.h"
#include "ServerAddress.h"
#include <QDateTime>
#include <QHostAddress>
#include "net/NameLookup.h"
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

namespace {
const QByteArray Header("\xFF\xFF\xFF\xFF", 4);
}

struct MasterQuery::Master {
    QString text;
    QHostAddress address;
    quint16 port = 27900;
    bool answered = false;
    bool done = false;   // its answer is over (or it was never asked): nothing more is read from it
    bool onThisMachine = false;
    int taken = 0;       // servers of its answer taken
    int lookupId = -1;   // its name being looked up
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
    connect(m_quiet, &QTimer::timeout, this, &MasterQuery::checkDone);
}

MasterQuery::~MasterQuery() = default;

QStringList MasterQuery::defaultMasters()
{
    return {QStringLiteral("master.quake.services:27900"), QStringLiteral("master.rlogin.dk:27900"),
            QStringLiteral("master.quakeservers.net:27900")};
}

QVector<MasterQuery::Entry> MasterQuery::parseReply(const QByteArray& datagram, bool* isReply)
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
    QVector<Entry> out;
    out.reserve((d.size() - 8) / 6);
    for (qsizetype at = 8; at + 6 <= d.size(); at += 6) {
        const auto* b = reinterpret_cast<const quint8*>(d.constData() + at);
        Entry e;
        e.ip = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
        e.port = static_cast<quint16>(b[4] << 8 | b[5]);
        out << e;
    }
    return out;
}

void MasterQuery::start(const QStringList& masters, int waitMs, const LocalAddresses* local)
{
    stop();
    m_servers.clear();
    m_silent.clear();
    m_cut.clear();
    m_problems.clear();
    m_seen.clear();
    m_skipped = 0;
    m_overflowed = false;
    m_masters.clear();
    m_local = local ? *local : LocalAddresses::ofThisMachine();
    m_socket = new QUdpSocket(this);
    m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    // A master answers with hundreds of datagrams at once: room for them while the window paints
    // (the system's net.core.rmem_max caps it).
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    connect(m_socket, &QUdpSocket::readyRead, this, &MasterQuery::onReadable);
    m_running = true;
    const quint64 generation = ++m_generation;
    for (const QString& text : masters)
        if (!text.trimmed().isEmpty())
            addMaster(text.trimmed(), generation);
    if (m_masters.empty()) {
        finish();
        return;
    }
    m_waitMs = waitMs;
    m_deadline->start(waitMs);
    m_quiet->start();
}

void MasterQuery::addMaster(const QString& t, quint64 generation)
{
    auto m = std::make_unique<Master>();
    m->text = t;
    const ServerAddress::Entry e = ServerAddress::split(t);
    // A master named without a port listens on the master port, not the game's.
    const int port = t.contains(QLatin1Char(':')) ? ServerAddress::portNumber(e.port) : 27900;
    m->port = static_cast<quint16>(port > 0 && port <= 65535 ? port : 27900);
    Master* raw = m.get();
    m_masters.push_back(std::move(m));
    if (!ServerAddress::isName(e.host)) {
        raw->address = QHostAddress(e.host);
        ask(*raw);
        return;
    }
    // Looked up without blocking, within the masters' own time: a name service that never
    // answers costs that, said as such, not the resolver's ten seconds or more.
    raw->lookupId = NameLookup::start(
        e.host, this, [this, raw, generation, host = e.host](const NameLookup::Result& r) {
            if (generation != m_generation || !m_running || raw->done)
                return;
            raw->lookupId = -1;
            for (const IpAddress& a : r.addresses)
                if (a.isV4()) {
                    raw->address = QHostAddress(a.toV4());
                    ask(*raw);
                    return;
                }
            lookupFailed(*raw, NameLookup::sentence(QStringLiteral("The master name"), host, r));
        });
}

void MasterQuery::lookupFailed(Master& m, const QString& text)
{
    m.done = true;
    m_problems << text;
    const quint64 generation = m_generation;
    emit problem(text);
    if (generation == m_generation)
        checkDone();
}

void MasterQuery::ask(Master& m)
{
    const quint32 ip = m.address.toIPv4Address();
    m.onThisMachine = m_local.isThisMachine(IpAddress::v4(ip));
    if (m.address.protocol() != QAbstractSocket::IPv4Protocol || !ServerAddress::isUnicastTarget(ip, m.port)) {
        m.done = true;
        const QString text = QStringLiteral("The master %1 is not a server address.").arg(m.text);
        m_problems << text;
        emit problem(text);
        return;
    }
    m_socket->writeDatagram(Header + "query\n", m.address, m.port);
}

void MasterQuery::onReadable()
{
    // Bounded per pass, in datagrams and in servers: a master that floods, or answers with tens
    // of thousands at once, is read in turns with the rest of the program.
    int servers = 0;
    for (int k = 0; k < 256 && servers < 10000 && m_running && m_socket && m_socket->hasPendingDatagrams(); ++k) {
        const QNetworkDatagram d = m_socket->receiveDatagram(64 * 1024);
        // Only a master we asked, from the address and port we asked, while its answer lasts.
        Master* from = nullptr;
        for (const auto& m : m_masters)
            if (!m->done && m->address.isEqual(d.senderAddress(), QHostAddress::ConvertV4MappedToIPv4)
                && m->port == d.senderPort())
                from = m.get();
        if (!from)
            continue;
        bool isReply = false;
        const QVector<Entry> entries = parseReply(d.data(), &isReply);
        if (!isReply)
            continue;
        from->answered = true;
        from->lastAnswer = QDateTime::currentMSecsSinceEpoch();
        servers += int(entries.size());
        take(*from, entries);
    }
    if (m_running && m_socket && m_socket->hasPendingDatagrams())
        QMetaObject::invokeMethod(this, &MasterQuery::onReadable, Qt::QueuedConnection);
}

void MasterQuery::take(Master& from, const QVector<Entry>& entries)
{
    QVector<ServerEndpoint> fresh;
    if (entries.size() > 1000) {
        // Room at once for an answer of thousands, not grown as it is read.
        const qsizetype room = std::min<qsizetype>(MaxServers, m_seen.size() + entries.size());
        m_seen.reserve(room);
        m_servers.reserve(room);
    }
    fresh.reserve(entries.size());
    for (const Entry& e : entries) {
        const quint64 key = quint64(e.ip) << 16 | e.port;
        if (m_seen.contains(key))
            continue;
        if (!ServerAddress::isUnicastTarget(e.ip, e.port)) {
            ++m_skipped;
            continue;
        }
        if (m_servers.size() >= MaxServers) {
            m_overflowed = true;
            ++m_skipped;
            continue;
        }
        m_seen.insert(key);
        ++from.taken;
        m_servers << key;
        fresh.append({IpAddress::v4(e.ip), e.port});
    }
    if (!fresh.isEmpty())
        emit found(fresh, from.onThisMachine);
    if (m_overflowed)   // nothing more can be taken: the answer is over for every master
        QMetaObject::invokeMethod(this, &MasterQuery::finish, Qt::QueuedConnection);
}

QStringList MasterQuery::servers() const
{
    QStringList out;
    out.reserve(m_servers.size());
    for (quint64 key : m_servers)
        out << QHostAddress(static_cast<quint32>(key >> 16)).toString() + QLatin1Char(':')
                + QString::number(key & 0xFFFF);
    return out;
}

void MasterQuery::checkDone()
{
    if (!m_running)
        return;
    // Datagrams waiting in the socket mean the program was busy, not the master quiet: another
    // timer may have held the thread for longer than the quiet time just before this one.
    if (m_socket && m_socket->hasPendingDatagrams())
        onReadable();
    if (!m_running)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool all = true;
    for (const auto& m : m_masters) {
        if (!m->done && m->answered && now - m->lastAnswer >= QuietMs)
            m->done = true;
        all = all && m->done;
    }
    if (all)
        finish();
}

void MasterQuery::closeSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->close();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void MasterQuery::stop()
{
    for (const auto& m : m_masters)
        if (m->lookupId >= 0)
            NameLookup::abandon(std::exchange(m->lookupId, -1));
    ++m_generation;
    m_running = false;
    m_deadline->stop();
    m_quiet->stop();
    closeSocket();
}

void MasterQuery::finish()
{
    if (!m_running)
        return;
    QVector<bool> lookingUp;
    for (const auto& m : m_masters)
        lookingUp << (m->lookupId >= 0);
    stop();
    QStringList unanswered;
    for (size_t i = 0; i < m_masters.size(); ++i) {
        const auto& m = m_masters[i];
        if (lookingUp[qsizetype(i)] && !m->done) {
            const QString text = NameLookup::unanswered(QStringLiteral("The master name"),
                                                        ServerAddress::split(m->text).host, m_waitMs);
            unanswered << text;
        } else if (!m->answered && !m->done)
            m_silent << m->text;
        else if (m->answered && !m->done)
            m_cut.append({m->text, m->taken});   // still sending when the time ran out
    }
    m_problems << unanswered;
    const quint64 generation = m_generation;
    for (const QString& text : std::as_const(unanswered))
        emit problem(text);
    if (generation == m_generation)
        emit finished();
}
