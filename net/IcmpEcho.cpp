#include "IcmpEcho.h"
#include "state/ProgramFiles.h"
#include "IcmpHelperProtocol.h"
#include "IcmpPacket.h"
#include "IcmpSocketFilter.h"
#include "SocketMessage.h"
#include "state/Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <chrono>
#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString g_helperPath;
std::function<void(const QString&)> g_unavailableHandler;
bool g_unavailableSaid = false;
quint16 g_instances = 0;

using Clock = std::chrono::steady_clock;

QString pingGroupRange()
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll()).simplified();
}
}

IcmpEcho::IcmpEcho() { m_identifier = static_cast<quint16>((::getpid() * 31 + ++g_instances) & 0xFFFF); }

IcmpEcho::~IcmpEcho()
{
    close();
    if (m_helper) {
        m_helper->closeWriteChannel();   // the helper ends at the end of its input
        if (!m_helper->waitForFinished(1000))
            m_helper->kill();
    }
}

void IcmpEcho::setUnavailableHandler(std::function<void(const QString&)> handler)
{
    g_unavailableHandler = std::move(handler);
}

QString IcmpEcho::mendCommand(const Refusals& why)
{
    if (!why.helperPath.isEmpty() && why.helperLacksRight)
        return QStringLiteral("setcap cap_net_raw+ep %1").arg(why.helperPath);
    return QStringLiteral("sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"");
}

QString IcmpEcho::unavailableText(const Refusals& why)
{
    QString text = QStringLiteral("Zentrova cannot send pings, so every ping will fail.\n\n");
    const QString range = pingGroupRange();
    text += QStringLiteral("- The unprivileged ICMP socket: ");
    if (why.datagramErrno == EACCES)
        text += QStringLiteral("this user's groups are not in net.ipv4.ping_group_range")
            + (range.isEmpty() ? QString() : QStringLiteral(" (now \"%1\")").arg(range)) + QStringLiteral(".\n");
    else
        text += QString::fromLocal8Bit(std::strerror(why.datagramErrno)) + QStringLiteral(".\n");
    text += QStringLiteral("- A raw ICMP socket: ");
    if (why.rawErrno == EPERM || why.rawErrno == EACCES)
        text += QStringLiteral("needs root or cap_net_raw, which this program does not have.\n");
    else
        text += QString::fromLocal8Bit(std::strerror(why.rawErrno)) + QStringLiteral(".\n");
    text += QStringLiteral("- The ping helper zentrova-icmp-helper: ");
    if (why.helperPath.isEmpty())
        text += QStringLiteral("it is not installed beside the program or in ../libexec/tarvenix.\n");
    else
        text += QStringLiteral("%1 %2.\n").arg(why.helperPath, why.helperWhy);
    if (!why.helperPath.isEmpty() && why.helperLacksRight)
        return text
            + QStringLiteral("\nTo give the helper its right, run as root:\n    setcap cap_net_raw+ep %1")
                  .arg(why.helperPath);
    return text
        + QStringLiteral("\nTo allow pings for all users, run as root:\n"
                         "    sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
                         "and add the line net.ipv4.ping_group_range = 0 2147483647 to /etc/sysctl.conf to keep it.");
}

int IcmpEcho::openChannel(Channel& c, int family, Kind kind)
{
    const int protocol = family == AF_INET6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP);
    c.fd = ::socket(family, (kind == Kind::Raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    c.ttl = -1;
    if (c.fd < 0)
        return errno;
    c.family = family;
    int on = 1;
    if (kind == Kind::Datagram) {
        // Routers' time-exceeded and unreachable answers come through the error queue.
        if (family == AF_INET6)
            ::setsockopt(c.fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
        else
            ::setsockopt(c.fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    } else if (family == AF_INET6) {
        // A raw socket sees every ICMPv6 message of the host: only replies and errors here.
        icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(IcmpPacket::Echo6ReplyType, &filter);
        ICMP6_FILTER_SETPASS(ICMP6_DST_UNREACH, &filter);
        ICMP6_FILTER_SETPASS(ICMP6_TIME_EXCEEDED, &filter);
        ::setsockopt(c.fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    } else {
        // A raw socket sees every ICMP message of the host: let the kernel keep only ours.
        IcmpSocketFilter::attach(c.fd, m_identifier);
    }
    // The kernel's receive time: a reply read late (a dialog ran meanwhile) keeps its real time.
    ::setsockopt(c.fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // Room for the replies of a refresh of thousands while the window paints, as for the
    // queries (the default 208 KB lost some); net.core.rmem_max caps what an ordinary user gets.
    int buffer = 4 * 1024 * 1024;
    // Past net.core.rmem_max where this process may (CAP_NET_ADMIN), else up to it.
    if (::setsockopt(c.fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        ::setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    c.notifier = std::make_unique<QSocketNotifier>(c.fd, QSocketNotifier::Read);
    c.notifier->setObjectName(QStringLiteral("echo socket"));
    // Only enabled while a request waits: unread late replies must not wake other waits.
    c.notifier->setEnabled(false);
    QObject::connect(c.notifier.get(), &QSocketNotifier::activated, [] {});   // wakes the waiting loop
    return 0;
}

void IcmpEcho::openSocket()
{
    const bool datagramAllowed = m_preferred != Kind::Raw && (m_works == Kind::None || m_works == Kind::Datagram);
    const bool rawAllowed = m_preferred != Kind::Datagram && (m_works == Kind::None || m_works == Kind::Raw);
    // Counted for IPv4 only: IPv6 takes the way IPv4 found, or goes without.
    if (datagramAllowed) {
        // Allowed without privilege when our group is in ping_group_range; EACCES otherwise.
        ++m_socketsTried;
        m_refusals.datagramErrno = openChannel(m_v4, AF_INET, Kind::Datagram);
        if (m_v4.fd >= 0)
            m_kind = Kind::Datagram;
    }
    if (m_v4.fd < 0 && rawAllowed) {
        // Needs root or CAP_NET_RAW; EPERM otherwise.
        ++m_socketsTried;
        m_refusals.rawErrno = openChannel(m_v4, AF_INET, Kind::Raw);
        if (m_v4.fd >= 0)
            m_kind = Kind::Raw;
    }
    if (m_v4.fd >= 0)
        openChannel(m_v6, AF_INET6, m_kind);   // a system without IPv6 refuses it
}

void IcmpEcho::open()
{
    if (m_v4.fd >= 0 || m_kind == Kind::Helper)
        return;
    if (m_works != Kind::Helper)
        openSocket();
    if (m_v4.fd < 0 && m_preferred == Kind::None && (m_works == Kind::None || m_works == Kind::Helper) && startHelper())
        m_kind = Kind::Helper;
    if (m_v4.fd < 0 && m_kind != Kind::Helper) {
        m_kind = Kind::None;
        if (!g_unavailableSaid) {
            g_unavailableSaid = true;
            if (g_unavailableHandler)
                g_unavailableHandler(unavailableText(m_refusals));
        }
        return;
    }
    m_works = m_kind;
}

// A helper without IPv6 answers each such request at once as failed.
bool IcmpEcho::hasV6() const { return m_kind == Kind::Helper || m_v6.fd >= 0; }

void IcmpEcho::close()
{
    for (Channel* c : {&m_v4, &m_v6}) {
        c->notifier.reset();
        if (c->fd >= 0)
            ::close(c->fd);
        c->fd = -1;
    }
    m_kind = Kind::None;
}

void IcmpEcho::setHelperPath(const QString& path) { g_helperPath = path; }

QString IcmpEcho::helperPath()
{
    if (!g_helperPath.isEmpty())
        return g_helperPath;
    for (const QString& p : ProgramFiles::icmpHelperPlaces())
        if (QFileInfo(p).isExecutable())
            return QFileInfo(p).canonicalFilePath();
    return QString();
}

bool IcmpEcho::startHelper()
{
    if (m_helper && m_helper->state() == QProcess::Running)
        return true;
    const QString path = helperPath();
    m_refusals.helperPath = path;
    if (path.isEmpty())
        return false;
    m_helper = std::make_unique<QProcess>();
    m_helper->setProcessChannelMode(QProcess::SeparateChannels);
    m_helper->start(path, {});
    if (!m_helper->waitForStarted(3000)) {
        m_refusals.helperWhy = QStringLiteral("could not be started: ") + m_helper->errorString();
        m_helper.reset();
        return false;
    }
    // It says READY once it holds its socket and has dropped its rights, or why it cannot.
    QDeadlineTimer deadline(3000);
    while (!m_helper->canReadLine() && m_helper->state() == QProcess::Running && !deadline.hasExpired())
        m_helper->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const QByteArray first = m_helper->readLine().trimmed();
    if (first != "READY") {
        if (first.startsWith("- ERR no raw ICMP socket")) {
            m_refusals.helperLacksRight = true;
            m_refusals.helperWhy = QStringLiteral("is installed but lacks its capability cap_net_raw (")
                + QString::fromLatin1(first.mid(6)) + QLatin1Char(')');
        } else if (first.isEmpty()) {
            m_refusals.helperWhy = QStringLiteral("did not answer");
        } else {
            m_refusals.helperWhy = QStringLiteral("refused: ")
                + QString::fromLatin1(first.mid(first.startsWith("- ERR ") ? 6 : 0));
        }
        m_helper->kill();
        m_helper->waitForFinished(1000);
        m_helper.reset();
        return false;
    }
    return true;
}

IcmpEcho::Read IcmpEcho::readOne(Channel& c, bool errorQueue, Answer& answer, Posted& posted)
{
    SocketMessage m;
    if (!m.receive(c.fd, errorQueue ? MSG_ERRQUEUE : 0))
        return Read::Nothing;   // nothing more (EAGAIN), or a pending error already taken from the queue
    const QByteArray bytes = m.bytes();
    const bool v6 = c.family == AF_INET6;
    const bool raw = m_kind == Kind::Raw;
    answer = Answer{};
    if (errorQueue) {
        // The error queue returns our own request; the control message names the router.
        bool found = false;
        for (cmsghdr* h = CMSG_FIRSTHDR(&m.msg); h && !found; h = CMSG_NXTHDR(&m.msg, h)) {
            if (h->cmsg_level != (v6 ? int(IPPROTO_IPV6) : int(IPPROTO_IP))
                || h->cmsg_type != (v6 ? IPV6_RECVERR : IP_RECVERR))
                continue;
            const auto* ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(h));
            if (ee->ee_origin != (v6 ? SO_EE_ORIGIN_ICMP6 : SO_EE_ORIGIN_ICMP) || bytes.size() < 8)
                continue;
            answer.sequence = static_cast<quint16>((static_cast<quint8>(bytes[6]) << 8)
                                                   | static_cast<quint8>(bytes[7]));
            answer.from = IpAddress::fromSockaddr(SO_EE_OFFENDER(ee));
            answer.reply.status = v6 ? IcmpPacket::statusFor6(ee->ee_type, ee->ee_code)
                                     : IcmpPacket::statusFor(ee->ee_type, ee->ee_code);
            found = m_posted.contains(answer.sequence);
        }
        if (!found) {
            ++m_foreignRead;
            return Read::Foreign;
        }
    } else {
        std::optional<IcmpPacket::Parsed> parsed = v6 ? IcmpPacket::parseIcmp6(bytes)
            : raw                                     ? IcmpPacket::parseIpPacket(bytes)
                                                      : IcmpPacket::parseIcmp(bytes);
        if (parsed && !raw && !v6)
            parsed->source = static_cast<quint32>(htonl(m.sender().toV4()));
        answer.from = v6 || !raw ? m.sender() : IpAddress::v4(ntohl(parsed ? parsed->source : 0));
        const auto it = parsed ? m_posted.constFind(parsed->sequence) : m_posted.constEnd();
        const bool ours = it != m_posted.constEnd()
            && (v6 ? IcmpPacket::answers6(*parsed, m_identifier, parsed->sequence, answer.from == it->destination, raw)
                   : IcmpPacket::answers(*parsed, m_identifier, parsed->sequence, htonl(it->destination.toV4()), raw));
        if (!ours) {
            // Another program's message, or an answer to one of our earlier requests.
            ++m_foreignRead;
            return Read::Foreign;
        }
        answer.sequence = parsed->sequence;
        answer.reply.status = v6 ? IcmpPacket::statusFor6(parsed->type, parsed->code)
                                 : IcmpPacket::statusFor(parsed->type, parsed->code);
    }
    posted = m_posted.take(answer.sequence);
    answer.reply.replied = true;
    answer.reply.address = static_cast<qint32>(htonl(answer.from.toV4()));
    answer.reply.roundTripMs = static_cast<quint32>(std::max<qint64>(0, m.receivedNs() - posted.sentNs) / 1000000);
    return Read::Ours;
}

IcmpEcho::Read IcmpEcho::readHelperLine(Answer& answer, Posted& posted)
{
    if (!m_helper || !m_helper->canReadLine())
        return Read::Nothing;
    const auto a = IcmpHelperProtocol::parseAnswer(m_helper->readLine());
    if (!a || a->id > 0xFFFF || !m_posted.contains(static_cast<quint16>(a->id)))
        return Read::Foreign;   // an answer to an earlier request, or noise
    posted = m_posted.take(static_cast<quint16>(a->id));
    answer = Answer{};
    answer.sequence = static_cast<quint16>(a->id);
    answer.reply.replied = a->replied;
    answer.reply.status = a->status;
    answer.from = a->from;
    answer.reply.address = static_cast<qint32>(htonl(a->from.toV4()));
    answer.reply.roundTripMs = a->roundTripMs;   // the helper timed it
    return Read::Ours;
}

int IcmpEcho::drainAll(const std::function<void(const Answer&, const Posted&)>& take)
{
    Answer answer;
    Posted posted;
    int read = 0;
    if (m_kind == Kind::Helper) {
        if (m_helper && m_helper->bytesAvailable() == 0)
            m_helper->waitForReadyRead(0);
        for (Read r; (r = readHelperLine(answer, posted)) != Read::Nothing; ++read)
            if (r == Read::Ours)
                take(answer, posted);
        return read;
    }
    // Bounded so a flood of foreign packets cannot hold the loop; the notifier fires again.
    for (Channel* c : {&m_v4, &m_v6}) {
        for (int k = 0; k < 256 && c->fd >= 0; ++k) {
            const Read error = m_kind == Kind::Datagram ? readOne(*c, true, answer, posted) : Read::Nothing;
            if (error == Read::Ours)
                take(answer, posted);
            const Read data = c->fd >= 0 ? readOne(*c, false, answer, posted) : Read::Nothing;
            if (data == Read::Ours)
                take(answer, posted);
            if (error == Read::Nothing && data == Read::Nothing)
                break;
            read += int(error != Read::Nothing) + int(data != Read::Nothing);
        }
    }
    return read;
}

EchoReply IcmpEcho::send(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs)
{
    // One request, posted like the concurrent ones, and waited for.
    EchoReply reply;
    const auto sequence = post(destination, payload, ttl, timeoutMs, &reply.status);
    if (!sequence)
        return reply;
    reply.status = IpStatus::TimedOut;
    // The helper keeps the time-out itself; a second more covers a helper that stopped answering.
    QDeadlineTimer deadline(timeoutMs + (m_kind == Kind::Helper ? 1000 : 0), Qt::PreciseTimer);
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, [] {});
    if (m_v4.notifier)
        m_v4.notifier->setEnabled(true);
    struct Disable {
        IcmpEcho* echo;
        quint16 sequence;
        ~Disable()
        {
            echo->forget(sequence);
            if (echo->m_v4.notifier)
                echo->m_v4.notifier->setEnabled(false);
        }
    } disable{this, *sequence};
    bool done = false;
    for (;;) {
        drainAll([&](const Answer& a, const Posted&) {
            if (a.sequence != *sequence)
                return;
            done = true;
            reply = a.reply;
            if (static_cast<int>(reply.roundTripMs) > timeoutMs) {
                // Read late, and it came late too: no reply, whatever ran meanwhile.
                reply = EchoReply{};
                reply.status = IpStatus::TimedOut;
            }
        });
        if (done || deadline.hasExpired() || Wait::closing()
            || (m_kind == Kind::Helper && (!m_helper || m_helper->state() != QProcess::Running)))
            return reply;
        wake.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime() + 1)));
        // Blocks until a packet, the deadline, or any other event; those events run meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void IcmpEcho::startAsync(std::function<void(const Answer&)> handler)
{
    m_asyncHandler = std::move(handler);
    m_posted.clear();
    if (m_kind == Kind::Helper && m_helper) {
        QObject::connect(m_helper.get(), &QProcess::readyReadStandardOutput, m_helper.get(), [this] { readPosted(); });
        return;
    }
    // Always on in this mode: every answer is read when it comes, not when a wait asks for it.
    for (Channel* c : {&m_v4, &m_v6}) {
        if (!c->notifier)
            continue;
        QObject::disconnect(c->notifier.get(), nullptr, nullptr, nullptr);
        QObject::connect(c->notifier.get(), &QSocketNotifier::activated, c->notifier.get(), [this] {
            readPosted();
            if (!m_rested)
                return;
            hold();
            m_rested();
        });
        c->notifier->setEnabled(true);
    }
}

int IcmpEcho::readPending() { return m_kind == Kind::Helper ? 0 : readPosted(); }

void IcmpEcho::listen()
{
    if (m_kind == Kind::Helper || !m_asyncHandler)
        return;
    for (Channel* c : {&m_v4, &m_v6})
        if (c->notifier)
            c->notifier->setEnabled(true);
}

void IcmpEcho::hold()
{
    for (Channel* c : {&m_v4, &m_v6})
        if (c->notifier)
            c->notifier->setEnabled(false);
}

std::optional<quint16> IcmpEcho::post(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs,
                                      quint32* failed)
{
    // 0 is what the program gets for text that is no address.
    const IpAddress to = destination == 0 ? IpAddress() : IpAddress::v4(ntohl(static_cast<quint32>(destination)));
    return post(to, payload, ttl, timeoutMs, failed);
}

std::optional<quint16> IcmpEcho::post(const IpAddress& destination, const QByteArray& payload, quint8 ttl,
                                      int timeoutMs, quint32* failed)
{
    auto fail = [failed](quint32 status) -> std::optional<quint16> {
        if (failed)
            *failed = status;
        return std::nullopt;
    };
    if (m_kind == Kind::None)
        return fail(IpStatus::GeneralFailure);
    if (destination.isNull())
        return fail(IpStatus::DestHostUnreachable);
    quint16 sequence = ++m_sequence;
    for (int k = 0; k < 65536 && m_posted.contains(sequence); ++k)
        sequence = ++m_sequence;
    if (m_kind == Kind::Helper)
        return postThroughHelper(sequence, destination, payload, ttl, timeoutMs, failed);
    Channel& c = channelFor(destination);
    if (c.fd < 0)
        return fail(IpStatus::GeneralFailure);   // no ICMPv6 socket on this system
    if (const int ttlValue = ttl; ttlValue != c.ttl) {
        const int set = c.family == AF_INET6
            ? ::setsockopt(c.fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttlValue, sizeof ttlValue)
            : ::setsockopt(c.fd, IPPROTO_IP, IP_TTL, &ttlValue, sizeof ttlValue);
        c.ttl = set == 0 ? ttlValue : -1;
    }
    QByteArray packet = IcmpPacket::echoRequest(m_identifier, sequence, payload);
    if (c.family == AF_INET6) {
        packet[0] = static_cast<char>(IcmpPacket::Echo6RequestType);
        packet[2] = packet[3] = 0;   // the kernel sums ICMPv6 over the addresses itself
    }
    socklen_t length = 0;
    const sockaddr_storage to = destination.socketAddress(0, &length);
    qint64 sent = 0;
    // A ping socket reports a router's error, once, on the next send as well as in its error
    // queue: with many requests out that send is another request's, so it is tried again.
    for (int attempt = 0;; ++attempt) {
        sent = SocketMessage::realtimeNs();
        if (::sendto(c.fd, packet.constData(), static_cast<size_t>(packet.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), length)
            >= 0)
            break;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)
            return fail(IpStatus::NoResources);
        if (m_kind != Kind::Datagram || attempt == 2)
            return fail(IcmpPacket::statusForSendError(errno));
    }
    m_posted.insert(sequence, {destination, sent, timeoutMs});
    return sequence;
}

std::optional<quint16> IcmpEcho::postThroughHelper(quint16 sequence, const IpAddress& destination,
                                                   const QByteArray& payload, quint8 ttl, int timeoutMs,
                                                   quint32* failed)
{
    if (!m_helper || m_helper->state() != QProcess::Running) {
        if (failed)
            *failed = IpStatus::GeneralFailure;
        return std::nullopt;
    }
    IcmpHelperProtocol::Request r;
    r.id = sequence;
    r.destination = destination;
    r.ttl = std::max<int>(1, ttl);
    r.timeoutMs = std::clamp(timeoutMs, 1, IcmpHelperProtocol::MaxTimeoutMs);
    r.payload = payload.left(IcmpHelperProtocol::MaxPayload);
    m_helper->write(IcmpHelperProtocol::requestLine(r));
    m_posted.insert(sequence, {destination, SocketMessage::realtimeNs(), timeoutMs});
    return sequence;
}

int IcmpEcho::readPosted()
{
    return drainAll([this](const Answer& a, const Posted& posted) {
        // A helper's "no reply", or an answer after its time: the caller's own time-out counts it.
        if (!a.reply.replied || static_cast<int>(a.reply.roundTripMs) > posted.timeoutMs)
            return;
        if (m_asyncHandler)
            m_asyncHandler(a);
    });
}
