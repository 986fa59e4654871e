/*
 * Plays game servers and their master over UDP. Q2Sim is one server on a Qt socket, while
 * Q2SimGroup runs many on plain sockets gathered under one epoll descriptor; both build their
 * packets with the same static reply functions from a SimConfig. Q2Master lists whoever sends it
 * heartbeats and hands that list out on a query. Everything runs in the event loop, with delays
 * and heartbeats as timers. A group's servers must be added before start(), which opens their
 * sockets, and its heartbeats can begin only after that.
 */
#include "Q2Sim.h"
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <QSet>
#include <cstdio>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The mark of a packet outside a connection. Its four bytes are what the mid(4) calls cut off; the
// length is given explicitly.
const QByteArray Header("\xFF\xFF\xFF\xFF", 4);
}

Q2Sim::Q2Sim(const SimConfig& config, QObject* parent)
    : QObject(parent),
      m_config(config),
      m_socket(new QUdpSocket(this))
{
}

// Binds first and connects the reading last. If the address or port cannot be had, the error text
// is set and nothing is read.
bool Q2Sim::start(QString* error)
{
    if (!m_socket->bind(m_config.address, m_config.port)) {
        *error = m_socket->errorString();
        return false;
    }
    if (m_config.fault == QLatin1String("othersource") || m_config.fault == QLatin1String("otheraddress")) {
        // Another port of the same address, or the same port of the next address.
        m_other = new QUdpSocket(this);
        // Port 0 lets the system choose a free port, which cannot be the one already bound on this
        // address.
        if (m_config.fault == QLatin1String("othersource"))
            m_other->bind(m_config.address, 0);
        else
            m_other->bind(QHostAddress(m_config.address.toIPv4Address() + 1), m_config.port);
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &Q2Sim::onReadable);
    return true;
}

// A query for another protocol gets the "wrong version" line in place of the details. The callers
// pass -1 when the query holds no number, which then counts as another protocol.
QByteArray Q2Sim::infoReply(const SimConfig& c, int askedProtocol)
{
    QByteArray body;
    if (askedProtocol != c.protocol) {
        body = c.name.toLatin1() + ": wrong version\n";
    } else {
        // The widths pad on the left and do not shorten: 3 players of 8 read " 3/ 8", and a name
        // longer than 16 characters goes out whole.
        body = QStringLiteral("%1 %2 %3/%4\n")
                   .arg(c.name, 16)
                   .arg(c.map, 8)
                   .arg(c.players.size(), 2)
                   .arg(c.maxClients, 2)
                   .toLatin1();
    }
    QByteArray out = Header + "info\n" + body;
    // Takes out the line feed after "info" as well, so the reply is one unbroken run of text.
    if (c.fault == QLatin1String("nolf"))
        out.replace('\n', "");
    return out;
}

// One line of backslash-separated keys and values, then a line for each player. Heartbeats reuse
// this text without its first ten bytes, so the length of the "print" opening matters to them.
QByteArray Q2Sim::statusReply(const SimConfig& c)
{
    QByteArray out = Header + "print\n";
    // Optional keys are left out when unset. For dmflags that means a negative value, so 0 is
    // still sent. needpass adds 1 for a player password and 2 for a spectator password; with both
    // set it is 3.
    out += "\\hostname\\" + c.name.toLatin1() + "\\mapname\\" + c.map.toLatin1() + "\\maxclients\\"
        + QByteArray::number(c.maxClients) + "\\protocol\\" + QByteArray::number(c.protocol) + "\\version\\q2sim 1.0"
        + (c.game.isEmpty() ? QByteArray() : "\\game\\" + c.game.toLatin1())
        + (c.dmflags < 0 ? QByteArray() : "\\dmflags\\" + QByteArray::number(c.dmflags))
        + (c.password.isEmpty() && c.spectatorPassword.isEmpty() ? QByteArray()
                                                                 : "\\needpass\\"
                   + QByteArray::number((c.password.isEmpty() ? 0 : 1) | (c.spectatorPassword.isEmpty() ? 0 : 2)))
        + "\n";
    for (const QByteArray& p : c.players)
        out += p + "\n";
    if (c.fault == QLatin1String("nolf"))
        out.replace('\n', "");
    return out;
}

// Takes the configuration by reference because "map" changes it. The result is a list of complete
// datagrams for the caller to send in order.
QList<QByteArray> Q2Sim::rconReply(SimConfig& c, const QByteArray& request)
{
    // "rcon <password> <command...>": the game compares the password, then runs the rest.
    const QList<QByteArray> words = request.simplified().split(' ');
    QByteArray output;
    // An empty configured password refuses every request. The size is tested before words[1] is
    // read, so a bare "rcon" is refused as well.
    if (c.rconPassword.isEmpty() || words.size() < 2 || words[1] != c.rconPassword.toLatin1()) {
        output = "Bad rcon_password.\n";
    } else {
        // With no command this is empty and ends as an unknown command. Only the comparison uses
        // lower case; the error text repeats the word as it was sent.
        const QByteArray command = words.value(2).toLower();
        if (command == "status") {
            output = "map              : " + c.map.toLatin1()
                + "\n"
                  "num score ping name            lastmsg address               qport \n"
                  "--- ----- ---- --------------- ------- --------------------- ------\n";
            int n = 0;
            for (const QByteArray& p : c.players) {
                const QList<QByteArray> f = p.split(' ');
                // Takes what follows the first quote and cuts the closing one: from 3 21 "Player1"
                // comes Player1.
                const QByteArray name = p.mid(p.indexOf('"') + 1).chopped(1);
                output += QByteArray::number(n).rightJustified(3) + " " + f.value(0).rightJustified(5) + " "
                    + f.value(1).rightJustified(4) + " " + name.leftJustified(15) + "       0 127.0.0.1:"
                    + QByteArray::number(27901 + n) + "       " + QByteArray::number(1000 + n) + "\n";
                ++n;
            }
        } else if (command == "map" && words.size() > 3) {
            c.map = QString::fromLatin1(words[3]);
            // The group answers status from this cache and would go on reporting the old map if it
            // stayed.
            c.statusCache.clear();
        } else if (command == "cvarlist") {
            // Long enough to take several datagrams.
            for (int k = 0; k < 200; ++k)
                output += "S     sim_cvar_" + QByteArray::number(k) + " \"" + QByteArray::number(k * 7) + "\"\n";
            output += "200 cvars\n";
        } else {
            output = "Unknown command \"" + words.value(2) + "\"\n";
        }
    }
    // The server's output buffer holds 1384 bytes; each full one leaves as a datagram of its own.
    QList<QByteArray> out;
    constexpr int Buffer = 1384;
    // The 1384 bytes count the output alone, without the header and "print" line added to each
    // piece: 3000 bytes leave as 1384, 1384 and 232. Empty output, as after "map", still makes one
    // datagram, so the asker gets an answer.
    for (qsizetype at = 0; at < output.size() || out.isEmpty(); at += Buffer)
        out.append(Header + "print\n" + output.mid(at, Buffer));
    return out;
}

void Q2Sim::onReadable()
{
    // Reads until nothing is pending, because readyRead is not emitted again for datagrams left
    // unread.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        if (!d.isValid())
            break;
        // The datagram has already been taken from the socket, so skipping it here loses it, as on
        // a bad line. A silent server does not consult dropNext().
        if (m_config.silent || m_config.dropNext())
            continue;
        const QByteArray request = d.data();
        const QHostAddress from = d.senderAddress();
        const quint16 port = static_cast<quint16>(d.senderPort());
        // The request and sender are captured by value, since the datagram is gone when the timer
        // fires. With this object as context, the timer does nothing once the object is destroyed.
        if (m_config.delayMs > 0)
            QTimer::singleShot(m_config.delayMs, this, [this, request, from, port] { reply(request, from, port); });
        else
            reply(request, from, port);
    }
}

// Runs after any delay, so a delayed reply shows the configuration at the time of sending, for
// example a map changed meanwhile by rcon. Requests without the header and unknown commands get no
// answer.
void Q2Sim::reply(const QByteArray& request, const QHostAddress& to, quint16 port)
{
    if (!request.startsWith(Header))
        return;
    const QByteArray command = request.mid(4).trimmed();
    QByteArray out;
    if (command.startsWith("info")) {
        bool ok = false;
        // What follows the four letters of "info": "info 34" gives 34.
        const int asked = command.mid(4).trimmed().toInt(&ok);
        out = infoReply(m_config, ok ? asked : -1);
    } else if (command.startsWith("status")) {
        out = statusReply(m_config);
    } else if (command.startsWith("rcon")) {
        for (const QByteArray& d : rconReply(m_config, command))
            m_socket->writeDatagram(d, to, port);
        // Leaves before the faults below, which therefore touch info and status replies only.
        return;
    } else {
        return;
    }
    const QString& f = m_config.fault;
    if (f == QLatin1String("empty")) {
        out.clear();
    } else if (f == QLatin1String("big")) {
        // With its 9 leading bytes this makes 65009, still under the 65507 that a UDP datagram
        // over IPv4 can carry.
        out = Header + "info\n" + QByteArray(65000, 'A');
    } else if (f == QLatin1String("garbage")) {
        // All 512 bytes are overwritten below, the header included.
        out.resize(512);
        for (char& ch : out)
            ch = static_cast<char>(QRandomGenerator::global()->bounded(256));
    } else if (f == QLatin1String("lf")) {
        out = "\n";
    } else if (f == QLatin1String("burst")) {
        for (int k = 0; k < m_config.burst; ++k)
            m_socket->writeDatagram(out, to, port);
        return;
    } else if ((f == QLatin1String("othersource") || f == QLatin1String("otheraddress")) && m_other) {
        m_other->writeDatagram(out, to, port);
        return;
    }
    m_socket->writeDatagram(out, to, port);
}

// Sends the first beat at once and then one every h.seconds. The lambda keeps its own copy of h,
// so the caller's may go.
void Q2Sim::startHeartbeats(const Heartbeat& h)
{
    auto beat = [this, h] {
        // Cuts the 4 header bytes and the 6 of "print" with its line feed, leaving the keys and
        // players to follow "heartbeat". The status is built anew for each beat, so changes reach
        // the masters.
        for (const auto& [address, port] : h.masters)
            m_socket->writeDatagram(Header + "heartbeat\n" + statusReply(m_config).mid(10), address, port);
    };
    beat();
    auto* t = new QTimer(this);
    connect(t, &QTimer::timeout, this, beat);
    t->start(h.seconds * 1000);
}

// Call after start(), which fills m_serverFd. Each server beats from its own socket, because a
// master such as Q2Master knows a server by the address and port the datagram came from.
void Q2SimGroup::startHeartbeats(const Heartbeat& h)
{
    auto beat = [this, h] {
        for (int k = 0; k < m_servers.size(); ++k)
            for (const auto& [address, port] : h.masters) {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(port);
                // toIPv4Address() gives the host's byte order, while the socket address wants
                // network order.
                to.sin_addr.s_addr = htonl(address.toIPv4Address());
                send(Header + "heartbeat\n" + Q2Sim::statusReply(m_servers[k]).mid(10), m_serverFd[k], to);
            }
    };
    beat();
    auto* t = new QTimer(this);
    connect(t, &QTimer::timeout, this, beat);
    t->start(h.seconds * 1000);
}

// At least one server per datagram: with 0 the loop that answers a query would not move on.
Q2Master::Q2Master(const QHostAddress& address, quint16 port, int perDatagram, QObject* parent)
    : QObject(parent),
      m_address(address),
      m_port(port),
      m_perDatagram(std::max(1, perDatagram)),
      m_socket(new QUdpSocket(this))
{
}

bool Q2Master::start(QString* error)
{
    if (!m_socket->bind(m_address, m_port)) {
        *error = m_socket->errorString();
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &Q2Master::onReadable);
    return true;
}

// Keeps the list from the senders' addresses, not from what the packets say. The header is
// optional here: it is cut where present, and a bare "query" is answered too.
void Q2Master::onReadable()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        QByteArray data = d.data();
        if (data.startsWith(Header))
            data = data.mid(4);
        const QPair<quint32, quint16> from{d.senderAddress().toIPv4Address(), static_cast<quint16>(d.senderPort())};
        if (data.startsWith("heartbeat")) {
            // A repeated heartbeat changes nothing, so the list stays in the order of first
            // contact. A server leaves it by "shutdown" alone; missing heartbeats do not remove
            // it.
            if (!m_servers.contains(from))
                m_servers.append(from);
        } else if (data.startsWith("shutdown")) {
            m_servers.removeAll(from);
        } else if (data.startsWith("query")) {
            // One datagram at least, however few servers there are.
            for (qsizetype at = 0; at == 0 || at < m_servers.size(); at += m_perDatagram) {
                QByteArray out = Header + "servers ";
                // With 5 servers and 2 per datagram the pieces hold 2, 2 and 1. With no servers
                // the loop is skipped and the bare "servers" opening goes out.
                for (qsizetype k = at; k < std::min<qsizetype>(at + m_perDatagram, m_servers.size()); ++k) {
                    const auto& [ip, port] = m_servers[k];
                    out.append(static_cast<char>(ip >> 24)).append(static_cast<char>(ip >> 16));
                    out.append(static_cast<char>(ip >> 8)).append(static_cast<char>(ip));
                    out.append(static_cast<char>(port >> 8)).append(static_cast<char>(port));
                }
                m_socket->writeDatagram(out, d.senderAddress(), static_cast<quint16>(d.senderPort()));
            }
        }
    }
}

// The servers share this one port and differ by address alone, which is why start() refuses an
// address given twice.
Q2SimGroup::Q2SimGroup(quint16 port, QObject* parent)
    : QObject(parent),
      m_port(port)
{
}

// The descriptors are plain ones that no Qt object owns, so they are closed here, including those
// opened before a start() that failed.
Q2SimGroup::~Q2SimGroup()
{
    for (const Socket& s : m_sockets)
        ::close(s.fd);
    if (m_epoll >= 0)
        ::close(m_epoll);
}

void Q2SimGroup::add(const SimConfig& config) { m_servers << config; }

// Opens one socket and enters it in the epoll set. The server argument is an index into m_servers,
// or -1 for a broadcast address.
bool Q2SimGroup::open(quint32 address, int server, QString* error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_port);
    a.sin_addr.s_addr = htonl(address);
    epoll_event e{};
    e.events = EPOLLIN;
    // The slot this socket takes in m_sockets if all goes well. onReadable() finds the socket by
    // it, so entries must not be removed or reordered.
    e.data.u32 = static_cast<quint32>(m_sockets.size());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e) != 0) {
        *error = QHostAddress(address).toString() + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        // Closed only after the error text is made, since close() may change errno.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_sockets.append({fd, server, address});
    // Broadcast sockets are not noted, as they only receive; the answers leave through the
    // servers' own.
    if (server >= 0)
        m_serverFd[server] = fd;
    return true;
}

bool Q2SimGroup::start(QString* error)
{
    // A socket for each server and each broadcast address: room for ten thousand and more.
    rlimit files{};
    // Raises the soft limit to the hard one, which needs no privilege. If that fails, open()
    // reports the shortage when descriptors run out.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Sizes the list as well as filling it; open() writes into it by index, so this precedes the
    // loop.
    m_serverFd.fill(-1, m_servers.size());
    QSet<quint32> own, broadcast;
    for (int k = 0; k < m_servers.size(); ++k) {
        const quint32 address = m_servers[k].address.toIPv4Address();
        if (own.contains(address)) {
            *error = m_servers[k].address.toString() + QStringLiteral(" is given twice");
            return false;
        }
        own.insert(address);
        if (!open(address, k, error))
            return false;
        broadcast.insert(address | 0xFF);
    }
    // Only a /24's broadcast address that is no server's; one the machine does not have is left out.
    for (quint32 address : std::as_const(broadcast)) {
        QString why;
        // Checked after the loop above, when own is complete, because a server on an address
        // ending in 255 may stand anywhere in the list. A failure here is only reported and the
        // start goes on.
        if (!own.contains(address) && !open(address, -1, &why))
            std::fprintf(stderr, "q2sim: no LAN answers on %s\n", qPrintable(why));
    }
    // The epoll descriptor turns readable when any of its sockets does, so one notifier serves
    // them all.
    auto* n = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
    connect(n, &QSocketNotifier::activated, this, &Q2SimGroup::onReadable);
    return true;
}

void Q2SimGroup::send(const QByteArray& data, int fd, const sockaddr_in& to)
{
    ::sendto(fd, data.constData(), static_cast<size_t>(data.size()), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

// Unlike Q2Sim::reply, the answer is built at once and the delay only holds back its sending.
// Replies to rcon are not delayed. Of the faults, just the missing line feeds apply here, since
// the shared reply functions make them.
void Q2SimGroup::answer(int fd, SimConfig& server, const QByteArray& command, const sockaddr_in& to)
{
    if (server.silent || server.dropNext())
        return;
    QByteArray out;
    if (command.startsWith("info")) {
        bool ok = false;
        const int protocol = command.mid(4).trimmed().toInt(&ok);
        out = Q2Sim::infoReply(server, ok ? protocol : -1);
    } else if (command.startsWith("status")) {
        // Made once: thousands of servers answer bursts of thousands of queries.
        if (server.statusCache.isEmpty())
            server.statusCache = Q2Sim::statusReply(server);
        out = server.statusCache;
    } else if (command.startsWith("rcon")) {
        for (const QByteArray& d : Q2Sim::rconReply(server, command))
            send(d, fd, to);
        return;
    } else {
        return;
    }
    if (server.delayMs > 0)
        QTimer::singleShot(server.delayMs, this, [this, out, fd, to] { send(out, fd, to); });
    else
        send(out, fd, to);
}

// Epoll reports by level: sockets beyond the 256 taken here, and datagrams left unread, are
// reported again on the next turn. The timeout of 0 keeps the event loop from blocking.
void Q2SimGroup::onReadable()
{
    epoll_event ready[256];
    const int count = ::epoll_wait(m_epoll, ready, 256, 0);
    for (int r = 0; r < count; ++r) {
        const Socket socket = m_sockets[static_cast<int>(ready[r].data.u32)];
        // At most 64 datagrams a turn, so that one busy socket does not hold up the others.
        for (int k = 0; k < 64; ++k) {
            char buf[2048];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(socket.fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                         &fromLength);
            // Normally this means the socket has been emptied before the limit.
            if (n < 0)
                break;
            const QByteArray request(buf, static_cast<int>(n));
            if (!request.startsWith(Header))
                continue;
            const QByteArray command = request.mid(4).trimmed();
            // A datagram to a server's address is that server's; one to a broadcast address (a LAN
            // search) is every server's there, each answering from its own address.
            if (socket.server >= 0) {
                answer(socket.fd, m_servers[socket.server], command, from);
                continue;
            }
            for (int s = 0; s < m_servers.size(); ++s)
                if ((m_servers[s].address.toIPv4Address() | 0xFF) == socket.address)
                    answer(m_serverFd[s], m_servers[s], command, from);
        }
    }
}

bool parseServerLine(const QString& line, SimConfig& c, QString* error)
{
    const QStringList parts = line.split(QLatin1Char(';'));
    const QString where = parts.value(0);
    // "[IPv6]:port" as lists write it, or a.b.c.d:port.
    const bool bracketed = where.startsWith(QLatin1Char('['));
    const int close = bracketed ? int(where.indexOf(QLatin1Char(']'))) : -1;
    // In "[::1]:27910" the bracket closes at 4 and the colon is at 5, so the address is "::1" and
    // the port starts at 6. Without brackets the last colon divides.
    const int colon = bracketed ? (where.mid(close + 1).startsWith(QLatin1Char(':')) ? close + 1 : -1)
                                : int(where.lastIndexOf(QLatin1Char(':')));
    c.address = QHostAddress(bracketed ? where.mid(1, close - 1) : colon < 0 ? where : where.left(colon));
    // Without a colon the port already in c stays.
    if (colon >= 0)
        c.port = static_cast<quint16>(where.mid(colon + 1).toUInt());
    for (int i = 1; i < parts.size(); ++i) {
        const QString& kv = parts[i];
        // Only the first equals sign divides, so a value may contain more of them. A key without
        // one, such as "silent", has an empty value.
        const int eq = kv.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? kv : kv.left(eq);
        const QString value = eq < 0 ? QString() : kv.mid(eq + 1);
        if (key == QLatin1String("protocol"))
            c.protocol = value.toInt();
        else if (key == QLatin1String("name"))
            c.name = value;
        else if (key == QLatin1String("map"))
            c.map = value;
        else if (key == QLatin1String("max"))
            c.maxClients = value.toInt();
        else if (key == QLatin1String("delay"))
            c.delayMs = value.toInt();
        else if (key == QLatin1String("silent"))
            c.silent = true;
        else if (key == QLatin1String("drop"))
            c.dropRate = value.toDouble();
        else if (key == QLatin1String("game"))
            c.game = value;
        else if (key == QLatin1String("dmflags"))
            c.dmflags = value.toInt();
        else if (key == QLatin1String("fault"))
            c.fault = value;
        else if (key == QLatin1String("burst"))
            c.burst = value.toInt();
        else if (key == QLatin1String("password"))
            c.password = value;
        else if (key == QLatin1String("spectator_password"))
            c.spectatorPassword = value;
        else if (key == QLatin1String("rcon_password"))
            c.rconPassword = value;
        else if (key == QLatin1String("players")) {
            // Replaces the players so far, while "player" adds one, so the order counts:
            // "players=2" followed by a "player" makes three, the other way round two.
            c.players.clear();
            // Makes up scores and pings from the number: the second line is 6 22 "Player2". A
            // value of 0 leaves the server empty.
            for (int k = 1; k <= value.toInt(); ++k)
                c.players << QByteArray::number(k * 3) + " " + QByteArray::number(20 + k) + " \"Player"
                        + QByteArray::number(k) + "\"";
        } else if (key == QLatin1String("player")) {
            c.players << value.toLatin1();   // "score ping \"name\""
        } else {
            *error = QStringLiteral("unknown key ") + key;
            return false;
        }
    }
    return true;
}
