#include "IcmpEcho.h"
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

void IcmpEcho::openSocket()
{
    const bool datagramAllowed = m_preferred != Kind::Raw && (m_works == Kind::None || m_works == Kind::Datagram);
    const bool rawAllowed = m_preferred != Kind::Datagram && (m_works == Kind::None || m_works == Kind::Raw);
    if (datagramAllowed) {
        // Allowed without privilege when our group is in ping_group_range; EACCES otherwise.
        ++m_socketsTried;
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
        if (m_fd >= 0) {
            m_kind = Kind::Datagram;
            int on = 1;
            // Routers' time-exceeded and unreachable answers come through the error queue.
            ::setsockopt(m_fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
        } else {
            m_refusals.datagramErrno = errno;
        }
    }
    if (m_fd < 0 && rawAllowed) {
        // Needs root or CAP_NET_RAW; EPERM otherwise.
        ++m_socketsTried;
        m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
        if (m_fd >= 0) {
            m_kind = Kind::Raw;
            // A raw socket sees every ICMP message of the host: let the kernel keep only ours.
            IcmpSocketFilter::attach(m_fd, m_identifier);
        } else {
            m_refusals.rawErrno = errno;
        }
    }
    if (m_fd >= 0) {
        // The kernel's receive time: a reply read late (a dialog ran meanwhile) keeps its real time.
        int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    }
}

void IcmpEcho::open()
{
    if (m_fd >= 0 || m_kind == Kind::Helper)
        return;
    if (m_works != Kind::Helper)
        openSocket();
    if (m_fd < 0 && m_preferred == Kind::None && (m_works == Kind::None || m_works == Kind::Helper) && startHelper())
        m_kind = Kind::Helper;
    if (m_fd < 0 && m_kind != Kind::Helper) {
        m_kind = Kind::None;
        if (!g_unavailableSaid) {
            g_unavailableSaid = true;
            if (g_unavailableHandler)
                g_unavailableHandler(unavailableText(m_refusals));
        }
        return;
    }
    m_works = m_kind;
    if (m_kind == Kind::Helper)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    // Only enabled while a request waits: unread late replies must not wake other waits.
    m_notifier->setEnabled(false);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [] {});   // wakes the waiting loop
}

void IcmpEcho::close()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_kind = Kind::None;
}

void IcmpEcho::setHelperPath(const QString& path) { g_helperPath = path; }

QString IcmpEcho::helperPath()
{
    if (!g_helperPath.isEmpty())
        return g_helperPath;
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& p : {dir + QStringLiteral("/zentrova-icmp-helper"),
                             dir + QStringLiteral("/../libexec/tarvenix/zentrova-icmp-helper")})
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

EchoReply IcmpEcho::sendThroughHelper(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs)
{
    EchoReply reply;
    if (!m_helper || m_helper->state() != QProcess::Running) {
        reply.status = IpStatus::GeneralFailure;
        return reply;
    }
    IcmpHelperProtocol::Request r;
    r.id = ++m_helperId;
    r.destination = static_cast<quint32>(destination);
    r.ttl = std::max<int>(1, ttl);
    r.timeoutMs = std::clamp(timeoutMs, 1, IcmpHelperProtocol::MaxTimeoutMs);
    r.payload = payload.left(IcmpHelperProtocol::MaxPayload);
    m_helper->write(IcmpHelperProtocol::requestLine(r));
    // The helper keeps the time-out itself; a second more covers a helper that stopped answering.
    QDeadlineTimer deadline(r.timeoutMs + 1000);
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(&wake, &QTimer::timeout, [] {});
    for (;;) {
        // An answer that came while other events ran (a dialog) still counts: the helper timed it.
        if (m_helper->bytesAvailable() == 0)
            m_helper->waitForReadyRead(0);
        while (m_helper->canReadLine()) {
            const auto a = IcmpHelperProtocol::parseAnswer(m_helper->readLine());
            if (!a || a->id != r.id)
                continue;   // an answer to an earlier request, or noise
            reply.replied = a->replied;
            reply.status = a->status;
            reply.address = static_cast<qint32>(a->from);
            reply.roundTripMs = a->roundTripMs;
            if (reply.replied && static_cast<int>(reply.roundTripMs) > timeoutMs) {
                reply.replied = false;   // the helper waits at least its minimum; past ours is no reply
                reply.status = IpStatus::TimedOut;
            }
            return reply;
        }
        if (deadline.hasExpired() || Wait::closing() || m_helper->state() != QProcess::Running)
            break;
        wake.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    reply.status = IpStatus::TimedOut;
    return reply;
}

bool IcmpEcho::readOne(bool errorQueue, quint16 sequence, qint32 destination, EchoReply& reply)
{
    SocketMessage m;
    msghdr& msg = m.msg;
    const sockaddr_in& from = m.from;
    if (!m.receive(m_fd, errorQueue ? MSG_ERRQUEUE : 0))
        return false;   // nothing more (EAGAIN), or a pending error already taken from the queue
    const QByteArray bytes = m.bytes();

    if (errorQueue) {
        // The error queue returns our own request; the control message names the router.
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                continue;
            const auto* ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            if (ee->ee_origin != SO_EE_ORIGIN_ICMP || bytes.size() < 8)
                continue;
            const quint16 seq = static_cast<quint16>((static_cast<quint8>(bytes[6]) << 8)
                                                     | static_cast<quint8>(bytes[7]));
            if (seq != sequence)
                continue;
            const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(ee));
            reply.replied = true;
            reply.address = static_cast<qint32>(offender->sin_addr.s_addr);
            reply.status = IcmpPacket::statusFor(ee->ee_type, ee->ee_code);
            reply.roundTripMs = static_cast<quint32>(std::max<qint64>(0, m.receivedNs() - m_sentNs) / 1000000);
            return true;
        }
        ++m_foreignRead;
        return true;   // read something that was not ours; keep draining
    }

    std::optional<IcmpPacket::Parsed> parsed;
    if (m_kind == Kind::Raw) {
        parsed = IcmpPacket::parseIpPacket(bytes);
    } else {
        parsed = IcmpPacket::parseIcmp(bytes);
        if (parsed)
            parsed->source = from.sin_addr.s_addr;
    }
    const bool ours = parsed
        && IcmpPacket::answers(*parsed, m_identifier, sequence, static_cast<quint32>(destination), m_kind == Kind::Raw);
    if (!ours) {
        // Another program's message, or an answer to one of our earlier requests.
        ++m_foreignRead;
        return true;
    }
    reply.replied = true;
    reply.address = static_cast<qint32>(parsed->source);
    reply.status = IcmpPacket::statusFor(parsed->type, parsed->code);
    reply.roundTripMs = static_cast<quint32>(std::max<qint64>(0, m.receivedNs() - m_sentNs) / 1000000);
    return true;
}

bool IcmpEcho::drain(quint16 sequence, qint32 destination, EchoReply& reply)
{
    // Bounded so a flood of foreign packets cannot hold the loop.
    for (int k = 0; k < 256 && !reply.replied; ++k) {
        const bool gotError = m_kind == Kind::Datagram && readOne(true, sequence, destination, reply);
        if (reply.replied)
            break;
        const bool gotData = readOne(false, sequence, destination, reply);
        if (!gotError && !gotData)
            break;
    }
    return reply.replied;
}

EchoReply IcmpEcho::send(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs)
{
    EchoReply reply;
    if (m_kind == Kind::None) {
        reply.status = IpStatus::GeneralFailure;
        return reply;
    }
    if (destination == 0) {
        // 0 is what the program gets for text that is no address.
        reply.status = IpStatus::DestHostUnreachable;
        return reply;
    }
    if (m_kind == Kind::Helper)
        return sendThroughHelper(destination, payload, ttl, timeoutMs);
    const int ttlValue = ttl;
    ::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttlValue, sizeof ttlValue);

    const quint16 sequence = ++m_sequence;
    const QByteArray packet = IcmpPacket::echoRequest(m_identifier, sequence, payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = static_cast<quint32>(destination);

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    m_sentNs = SocketMessage::realtimeNs();
    if (::sendto(m_fd, packet.constData(), static_cast<size_t>(packet.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to)
        < 0) {
        reply.status = IcmpPacket::statusForSendError(errno);
        return reply;
    }

    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, [] {});
    m_notifier->setEnabled(true);
    struct Disable {
        QSocketNotifier* n;
        ~Disable() { n->setEnabled(false); }
    } disable{m_notifier.get()};
    for (;;) {
        if (drain(sequence, destination, reply)) {
            if (static_cast<int>(reply.roundTripMs) > timeoutMs) {
                // Read late, and it came late too: no reply, whatever ran meanwhile.
                reply = EchoReply{};
                reply.status = IpStatus::TimedOut;
            }
            return reply;
        }
        const auto now = Clock::now();
        if (now >= deadline || Wait::closing()) {
            reply.replied = false;
            reply.status = IpStatus::TimedOut;
            return reply;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        wake.start(static_cast<int>(left) + 1);
        // Blocks until a packet, the deadline, or any other event; those events run meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void IcmpEcho::startAsync(std::function<void(const Answer&)> handler)
{
    m_asyncHandler = std::move(handler);
    m_posted.clear();
    if (m_kind == Kind::Helper && m_helper) {
        QObject::connect(m_helper.get(), &QProcess::readyReadStandardOutput, m_helper.get(),
                         [this] { readHelperAnswers(); });
        return;
    }
    if (!m_notifier)
        return;
    // Always on in this mode: every answer is read when it comes, not when a wait asks for it.
    QObject::disconnect(m_notifier.get(), nullptr, nullptr, nullptr);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readPosted(); });
    m_notifier->setEnabled(true);
}

std::optional<quint16> IcmpEcho::post(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs,
                                      quint32* failed)
{
    auto fail = [failed](quint32 status) -> std::optional<quint16> {
        if (failed)
            *failed = status;
        return std::nullopt;
    };
    if (m_kind == Kind::None)
        return fail(IpStatus::GeneralFailure);
    if (destination == 0)
        return fail(IpStatus::DestHostUnreachable);
    quint16 sequence = ++m_sequence;
    for (int k = 0; k < 65536 && m_posted.contains(sequence); ++k)
        sequence = ++m_sequence;
    if (m_kind == Kind::Helper) {
        if (!m_helper || m_helper->state() != QProcess::Running)
            return fail(IpStatus::GeneralFailure);
        IcmpHelperProtocol::Request r;
        r.id = sequence;
        r.destination = static_cast<quint32>(destination);
        r.ttl = std::max<int>(1, ttl);
        r.timeoutMs = std::clamp(timeoutMs, 1, IcmpHelperProtocol::MaxTimeoutMs);
        r.payload = payload.left(IcmpHelperProtocol::MaxPayload);
        m_helper->write(IcmpHelperProtocol::requestLine(r));
        m_posted.insert(sequence, {destination, SocketMessage::realtimeNs(), timeoutMs});
        return sequence;
    }
    const int ttlValue = ttl;
    ::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttlValue, sizeof ttlValue);
    const QByteArray packet = IcmpPacket::echoRequest(m_identifier, sequence, payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = static_cast<quint32>(destination);
    qint64 sent = 0;
    // A ping socket reports a router's error, once, on the next send as well as in its error
    // queue: with many requests out that send is another request's, so it is tried again.
    for (int attempt = 0;; ++attempt) {
        sent = SocketMessage::realtimeNs();
        if (::sendto(m_fd, packet.constData(), static_cast<size_t>(packet.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to)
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

void IcmpEcho::readPosted()
{
    // Bounded so a flood cannot hold the event loop; the notifier fires again for the rest.
    for (int k = 0; k < 256 && m_fd >= 0; ++k) {
        const bool gotError = m_kind == Kind::Datagram && readPostedOne(true);
        const bool gotData = m_fd >= 0 && readPostedOne(false);
        if (!gotError && !gotData)
            break;
    }
}

bool IcmpEcho::readPostedOne(bool errorQueue)
{
    SocketMessage m;
    msghdr& msg = m.msg;
    const sockaddr_in& from = m.from;
    if (!m.receive(m_fd, errorQueue ? MSG_ERRQUEUE : 0))
        return false;
    const QByteArray bytes = m.bytes();
    Answer answer;
    EchoReply& reply = answer.reply;
    if (errorQueue) {
        bool found = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c && !found; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                continue;
            const auto* ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            if (ee->ee_origin != SO_EE_ORIGIN_ICMP || bytes.size() < 8)
                continue;
            answer.sequence = static_cast<quint16>((static_cast<quint8>(bytes[6]) << 8)
                                                   | static_cast<quint8>(bytes[7]));
            reply.address = static_cast<qint32>(
                reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(ee))->sin_addr.s_addr);
            reply.status = IcmpPacket::statusFor(ee->ee_type, ee->ee_code);
            found = true;
        }
        if (!found || !m_posted.contains(answer.sequence)) {
            ++m_foreignRead;
            return true;
        }
    } else {
        std::optional<IcmpPacket::Parsed> parsed = m_kind == Kind::Raw ? IcmpPacket::parseIpPacket(bytes)
                                                                       : IcmpPacket::parseIcmp(bytes);
        if (parsed && m_kind != Kind::Raw)
            parsed->source = from.sin_addr.s_addr;
        const auto it = parsed ? m_posted.constFind(parsed->sequence) : m_posted.constEnd();
        if (it == m_posted.constEnd()
            || !IcmpPacket::answers(*parsed, m_identifier, parsed->sequence, static_cast<quint32>(it->destination),
                                    m_kind == Kind::Raw)) {
            ++m_foreignRead;
            return true;
        }
        answer.sequence = parsed->sequence;
        reply.address = static_cast<qint32>(parsed->source);
        reply.status = IcmpPacket::statusFor(parsed->type, parsed->code);
    }
    const Posted posted = m_posted.take(answer.sequence);
    const qint64 rttNs = std::max<qint64>(0, m.receivedNs() - posted.sentNs);
    if (rttNs / 1000000 > posted.timeoutMs)
        return true;   // came after its time: no answer
    reply.replied = true;
    reply.roundTripMs = static_cast<quint32>(rttNs / 1000000);
    if (m_asyncHandler)
        m_asyncHandler(answer);
    return true;
}

void IcmpEcho::readHelperAnswers()
{
    while (m_helper && m_helper->canReadLine()) {
        const auto a = IcmpHelperProtocol::parseAnswer(m_helper->readLine());
        if (!a || a->id > 0xFFFF || !m_posted.contains(static_cast<quint16>(a->id)))
            continue;
        const Posted posted = m_posted.take(static_cast<quint16>(a->id));
        if (!a->replied || static_cast<int>(a->roundTripMs) > posted.timeoutMs)
            continue;
        Answer answer;
        answer.sequence = static_cast<quint16>(a->id);
        answer.reply.replied = true;
        answer.reply.status = a->status;
        answer.reply.address = static_cast<qint32>(a->from);
        answer.reply.roundTripMs = a->roundTripMs;
        if (m_asyncHandler)
            m_asyncHandler(answer);
    }
}
