#include "ProbeEngine.h"
#include "Q2Query.h"
#include "net/IcmpEcho.h"
#include "net/SocketMessage.h"
#include "serverlist/ServerAddress.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int MaxEchoes = 8;
}

ProbeResult::Texts& ProbeResult::texts()
{
    if (!m_texts)
        m_texts = new Texts;
    return *m_texts;   // detached
}

const ProbeResult::Texts& ProbeResult::texts_() const
{
    static const Texts none;
    return m_texts ? *m_texts : none;
}

QString ProbeResult::address() const { return ip.isNull() ? addressText : endpoint().toString(); }

ProbeSettings ProbeSettings::clamped() const
{
    ProbeSettings s = *this;
    s.maxInFlight = std::clamp(s.maxInFlight, 1, 256);
    s.attempts = std::clamp(s.attempts, 1, MaxAttempts);
    s.attemptSpacingMs = std::clamp(s.attemptSpacingMs, 50, 10000);
    s.echoRequests = std::clamp(s.echoRequests, 0, MaxEchoes);
    s.echoTimeoutMs = std::clamp(s.echoTimeoutMs, 10, 10000);
    return s;
}

ProbeSettings ProbeSettings::read(const QSettings& s)
{
    ProbeSettings p;
    auto number = [&s](const char* key, int fallback) {
        bool ok = false;
        const int v = s.value(QLatin1String(key)).toInt(&ok);
        return ok ? v : fallback;
    };
    p.maxInFlight = number("probe/concurrency", p.maxInFlight);
    p.attempts = number("probe/attempts", p.attempts);
    p.attemptSpacingMs = number("probe/attemptSpacingMs", p.attemptSpacingMs);
    p.echoRequests = number("probe/echoRequests", p.echoRequests);
    p.echoTimeoutMs = number("probe/echoTimeoutMs", p.echoTimeoutMs);
    return p.clamped();
}

void ProbeSettings::write(QSettings& s) const
{
    s.setValue(QStringLiteral("probe/concurrency"), maxInFlight);
    s.setValue(QStringLiteral("probe/attempts"), attempts);
    s.setValue(QStringLiteral("probe/attemptSpacingMs"), attemptSpacingMs);
    s.setValue(QStringLiteral("probe/echoRequests"), echoRequests);
    s.setValue(QStringLiteral("probe/echoTimeoutMs"), echoTimeoutMs);
}

constexpr int MaxAttempts = ProbeSettings::MaxAttempts;

struct ProbeEngine::Slot {
    int index = 0;
    bool resolving = true;
    int attemptsSent = 0;
    qint64 attemptSentRealNs[MaxAttempts] = {};
    qint64 nextAttemptNs = 0;   // steady clock: the next attempt, or the end of the last one's wait
    bool queryDone = false;
    bool answered = false;
    QVector<int> echoTimes;
    bool echoDone = true;
};

// The echoes of one address, shared by every port of it that the refresh asks: a host is pinged
// once, however many servers it runs (or a master says it runs).
struct ProbeEngine::HostEcho {
    IpAddress ip;
    quint16 sequence[MaxEchoes] = {};
    int sent = 0;     // posted, each counted to every server of the host
    int posted = 0;   // of those, the ones with a sequence number
    int lost = 0;
    qint64 deadlineNs = 0;
    bool done = false;
    QVector<int> times;
    std::vector<Slot*> waiting;
};

ProbeEngine::ProbeEngine(QObject* parent)
    : QObject(parent),
      m_timer(new QTimer(this))
{
    m_fd.fill(-1);
    m_fd6.fill(-1);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ProbeEngine::onTimer);
}

ProbeEngine::~ProbeEngine()
{
    stop();
    for (const auto* fds : {&m_fd, &m_fd6})
        for (int fd : *fds)
            if (fd >= 0)
                ::close(fd);
}

bool ProbeEngine::echoAvailable() const { return m_echo && m_echo->kind() != IcmpEcho::Kind::None; }

void ProbeEngine::openEcho()
{
    if (m_echo || m_settings.echoRequests == 0)
        return;
    m_echo = std::make_unique<IcmpEcho>();
    m_echo->open();
    if (m_echo->kind() == IcmpEcho::Kind::None) {
        m_echoProblem = QStringLiteral("No pings: this user may not send ICMP echo, so the ICMP column stays empty. "
                                       "To allow them, run as root: ")
            + m_echo->mendCommand();
        return;
    }
    m_echo->startAsync([this](const IcmpEcho::Answer& a) {
        onEchoAnswer(a.sequence, a.reply.status == IpStatus::Success, a.reply.roundTripMs);
    });
}

bool ProbeEngine::openSockets(QString* error)
{
    if (m_fd[0] >= 0)
        return true;
    for (int family : {AF_INET, AF_INET6}) {
        std::array<int, MaxAttempts> fds;
        fds.fill(-1);
        int failed = 0;
        for (int attempt = 0; attempt < MaxAttempts && failed == 0; ++attempt) {
            fds[attempt] = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            failed = fds[attempt] < 0 ? errno : 0;
        }
        if (failed != 0) {
            for (int fd : fds)
                if (fd >= 0)
                    ::close(fd);
            if (family == AF_INET6)
                break;   // a system without IPv6: its servers say so
            if (error)
                *error = QStringLiteral("Could not open a network socket for the queries: %1.")
                             .arg(QString::fromLocal8Bit(std::strerror(failed)));
            return false;
        }
        for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
            const int fd = fds[attempt];
            int on = 1;
            if (family == AF_INET6)
                ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
            // Room for a burst of answers while the window paints.
            int buffer = 4 * 1024 * 1024;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, fd, attempt] { onUdpReadable(fd, attempt); });
        }
        (family == AF_INET ? m_fd : m_fd6) = fds;
    }
    return true;
}

bool ProbeEngine::start(const QStringList& addresses, QString* error)
{
    stop();
    if (!openSockets(error))
        return false;
    openEcho();
    m_results.clear();
    m_results.reserve(addresses.size());
    for (const QString& a : addresses) {
        ProbeResult r;
        r.addressText = a.trimmed();
        m_results.append(r);
    }
    m_next = m_finished = m_answered = m_queriesInFlight = 0;
    m_running = true;
    if (m_results.isEmpty()) {
        m_running = false;
        emit finished();
        return true;
    }
    fill();
    return true;
}

void ProbeEngine::add(const QStringList& addresses)
{
    if (addresses.isEmpty() || !openSockets(nullptr))
        return;
    openEcho();
    for (const QString& a : addresses) {
        ProbeResult r;
        r.addressText = a.trimmed();
        m_results.append(r);
    }
    m_running = true;
    fill();
}

void ProbeEngine::again(const QVector<int>& indices, bool echoes)
{
    for (int index : indices) {
        if (index < 0 || index >= m_results.size())
            continue;
        if (m_results[index].state == ProbeResult::State::Duplicate)
            index = m_results[index].sameAs;
        ProbeResult& r = m_results[index];
        if (r.state == ProbeResult::State::Queued || r.state == ProbeResult::State::Probing)
            continue;   // on its way already (also when named twice here)
        --m_finished;
        if (r.state == ProbeResult::State::Answered)
            --m_answered;
        m_byEndpoint.remove(r.endpoint());
        if (echoes) {
            m_withoutEchoes.remove(index);
            // Pinged afresh, not from this run's earlier echoes; a series still out is joined.
            if (const auto host = m_hostEchoes.constFind(r.ip); host != m_hostEchoes.cend() && (*host)->done)
                m_hostEchoes.erase(host);
            r.icmpMs = r.jitterMs = -1;
        } else {
            m_withoutEchoes.insert(index);
        }
        r.state = ProbeResult::State::Queued;
        r.gamePingMs = -1;
        r.sent = r.queryAttempts = r.lost = 0;
        m_again.append(index);
    }
    if (m_again.isEmpty())
        return;
    m_running = true;
    fill();
}

void ProbeEngine::stop()
{
    ++m_generation;
    m_running = false;
    m_timer->stop();
    m_byPeer.clear();
    m_byEcho.clear();
    m_hostEchoes.clear();
    m_byEndpoint.clear();
    m_again.clear();
    m_withoutEchoes.clear();
    if (m_echo)
        m_echo->forgetAll();
    for (const auto& slot : m_slots)
        if (m_results[slot->index].state == ProbeResult::State::Probing)
            m_results[slot->index].state = ProbeResult::State::Queued;
    m_slots.clear();
    m_queriesInFlight = 0;
}

void ProbeEngine::fill()
{
    const quint64 generation = m_generation;
    while (m_running && generation == m_generation && m_queriesInFlight < m_settings.maxInFlight
           && (!m_again.isEmpty() || m_next < m_results.size()))
        begin(m_again.isEmpty() ? m_next++ : m_again.takeFirst());
    arm();
}

void ProbeEngine::begin(int index)
{
    ProbeResult& r = m_results[index];
    const ServerAddress::Entry e = ServerAddress::split(r.addressText);
    const int port = ServerAddress::portNumber(e.port);
    if (port < 1 || port > 65535)
        return finishBad(index, QStringLiteral("\"%1\" is no port number.").arg(e.port));
    r.port = static_cast<quint16>(port);
    r.state = ProbeResult::State::Probing;
    auto slot = std::make_unique<Slot>();
    slot->index = index;
    m_slots.push_back(std::move(slot));
    ++m_queriesInFlight;
    if (ServerAddress::isName(e.host)) {
        // Looked up without blocking; the answer is dropped when this refresh is over.
        const quint64 generation = m_generation;
        QHostInfo::lookupHost(e.host, this, [this, generation, index, host = e.host](const QHostInfo& info) {
            if (generation != m_generation)
                return;
            // IPv4 where the name has both: a host's IPv6 path is the one more often broken.
            IpAddress ip;
            for (const QHostAddress& a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol && ip.isNull())
                    ip = IpAddress::v4(a.toIPv4Address());
            for (const QHostAddress& a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv6Protocol && ip.isNull())
                    ip = IpAddress::v6(a.toIPv6Address().c, a.scopeId().toUInt());
            if (ip.isNull()) {
                auto it = std::find_if(m_slots.begin(), m_slots.end(),
                                       [index](const auto& p) { return p->index == index; });
                if (it == m_slots.end())
                    return;
                m_slots.erase(it);
                --m_queriesInFlight;
                const quint64 current = m_generation;
                finishBad(index, QStringLiteral("The name %1 was not found.").arg(host));
                if (current == m_generation && m_running)
                    fill();
                return;
            }
            resolved(index, ip);
            if (generation == m_generation && m_running)
                fill();   // a refused address frees its place
        });
        return;
    }
    const IpAddress ip = ServerAddress::literal(e.host);
    if (ip.isNull()) {
        m_slots.pop_back();
        --m_queriesInFlight;
        return finishBad(index, QStringLiteral("\"%1\" is no address.").arg(e.host));
    }
    resolved(index, ip);
}

void ProbeEngine::finishBad(int index, const QString& why)
{
    ProbeResult& r = m_results[index];
    r.state = ProbeResult::State::BadAddress;
    r.texts().problem = why;
    announce(index);
}

void ProbeEngine::announce(int index)
{
    m_results[index].resultMs = QDateTime::currentMSecsSinceEpoch();
    ++m_finished;
    if (m_results[index].state == ProbeResult::State::Answered)
        ++m_answered;
    const quint64 generation = m_generation;
    emit serverFinished(index);
    if (generation != m_generation)
        return;
    emit progress(m_finished, total(), m_answered);
    if (generation == m_generation && m_finished == total()) {
        m_running = false;
        m_timer->stop();
        emit finished();
    }
}

void ProbeEngine::resolved(int index, const IpAddress& ip)
{
    auto it = std::find_if(m_slots.begin(), m_slots.end(), [index](const auto& p) { return p->index == index; });
    if (it == m_slots.end())
        return;
    ProbeResult& r = m_results[index];
    const ServerEndpoint endpoint{ip, r.port};
    if (!ServerAddress::isUnicastTarget(endpoint) || (ip.isV6() && m_fd6[0] < 0)) {
        // Never a datagram to a group, a broadcast or a reserved address, whoever listed it.
        m_slots.erase(it);
        --m_queriesInFlight;
        finishBad(index,
                  ip.isV6() && m_fd6[0] < 0 && endpoint.address.isUnicastTarget()
                      ? QStringLiteral("%1 is an IPv6 address, and this system has no IPv6.").arg(r.addressText)
                      : QStringLiteral("%1 is not a server address.").arg(r.addressText));
        return;
    }
    if (const auto same = m_byEndpoint.constFind(endpoint); same != m_byEndpoint.cend()) {
        // A name of a server already asked: one server, asked once.
        m_slots.erase(it);
        --m_queriesInFlight;
        r.ip = ip;
        r.state = ProbeResult::State::Duplicate;
        r.sameAs = *same;
        announce(index);
        return;
    }
    m_byEndpoint.insert(endpoint, index);
    Slot& slot = **it;
    r.ip = ip;
    slot.resolving = false;
    m_byPeer.insert(endpoint, &slot);
    sendAttempt(slot);
    if (!m_withoutEchoes.remove(index))
        sendEchoes(slot);
    arm();
}

void ProbeEngine::sendAttempt(Slot& slot)
{
    ProbeResult& r = m_results[slot.index];
    static const QByteArray query = Q2Query::datagram(Q2Query::StatusStage);
    socklen_t length = 0;
    const sockaddr_storage to = r.ip.socketAddress(r.port, &length);
    slot.attemptSentRealNs[slot.attemptsSent] = SocketMessage::realtimeNs();
    ++slot.attemptsSent;
    ++r.sent;
    ++r.queryAttempts;
    // A send the system refuses (no route) is an attempt lost like any other.
    ::sendto((r.ip.isV6() ? m_fd6 : m_fd)[slot.attemptsSent - 1], query.constData(), static_cast<size_t>(query.size()),
             0, reinterpret_cast<const sockaddr*>(&to), length);
    slot.nextAttemptNs = steadyNs() + qint64(m_settings.attemptSpacingMs) * 1000000;
}

void ProbeEngine::sendEchoes(Slot& slot)
{
    if (!echoAvailable() || m_settings.echoRequests == 0)
        return;
    const IpAddress ip = m_results[slot.index].ip;
    if (ip.isV6() && !m_echo->hasV6())
        return;   // no ICMPv6 here: the ICMP cell stays empty, as for a user without pings
    auto it = m_hostEchoes.find(ip);
    if (it == m_hostEchoes.end()) {
        auto host = std::make_shared<HostEcho>();
        host->ip = ip;
        host->deadlineNs = steadyNs() + qint64(m_settings.echoTimeoutMs) * 1000000;
        for (int k = 0; k < m_settings.echoRequests; ++k) {
            ++host->sent;
            const auto sequence = m_echo->post(ip, QByteArray(32, 'Z'), 255, m_settings.echoTimeoutMs);
            if (!sequence) {
                ++host->lost;
                continue;
            }
            host->sequence[host->posted++] = *sequence;
            m_byEcho.insert(*sequence, host.get());
        }
        host->done = host->posted == 0;
        it = m_hostEchoes.insert(ip, host);
    }
    HostEcho& host = **it;
    if (host.done) {
        takeEchoes(slot, host);
        return;
    }
    slot.echoDone = false;
    host.waiting.push_back(&slot);
}

void ProbeEngine::takeEchoes(Slot& slot, const HostEcho& host)
{
    ProbeResult& r = m_results[slot.index];
    r.sent += host.sent;
    r.lost += host.lost;
    slot.echoTimes = host.times;
    slot.echoDone = true;
}

void ProbeEngine::hostEchoesDone(HostEcho& host)
{
    host.done = true;
    for (int k = 0; k < host.posted; ++k)
        m_byEcho.remove(host.sequence[k]);
    const quint64 generation = m_generation;
    const std::vector<Slot*> waiting = std::exchange(host.waiting, {});
    for (Slot* slot : waiting) {
        takeEchoes(*slot, host);
        if (slot->queryDone)
            complete(*slot);
        if (generation != m_generation)
            return;
    }
}

void ProbeEngine::onUdpReadable(int fd, int attempt)
{
    const quint64 generation = m_generation;
    std::vector<Slot*> done;
    // Bounded per pass, so the window paints between bursts; the notifier fires again for the rest.
    for (int k = 0; k < 512; ++k) {
        SocketMessage m;
        if (!m.receive(fd))
            break;
        const qint64 receivedNs = m.receivedNs();
        // Only the address and port a query went to count: anything else is not an answer.
        const ServerEndpoint key{m.sender(), m.senderPort()};
        if (!m_byPeer.contains(key))
            continue;
        auto parsed = StatusReply::parse(m.bytes());
        if (!parsed)
            continue;
        const QList<Slot*> waiting = m_byPeer.values(key);
        for (Slot* slot : waiting) {
            if (attempt >= slot->attemptsSent)
                continue;   // an answer to an attempt of an earlier run: not this one's
            m_byPeer.remove(key, slot);
            ProbeResult& r = m_results[slot->index];
            r.gamePingMs = static_cast<int>(std::max<qint64>(0, receivedNs - slot->attemptSentRealNs[attempt])
                                            / 1000000);
            r.lost += attempt;   // the attempts before it went unanswered
            ProbeResult::Texts& texts = r.texts();
            texts.reply = *parsed;
            texts.summary = StatusReply::summarize(texts.reply);
            slot->answered = true;
            slot->queryDone = true;
            --m_queriesInFlight;
            done.push_back(slot);
        }
    }
    for (Slot* slot : done) {
        if (generation != m_generation)
            return;
        if (slot->echoDone)
            complete(*slot);
    }
    if (generation == m_generation)
        fill();
}

void ProbeEngine::onEchoAnswer(quint16 sequence, bool replied, quint32 roundTripMs)
{
    HostEcho* host = m_byEcho.take(sequence);
    if (!host)
        return;
    if (replied)
        host->times.append(static_cast<int>(roundTripMs));
    else
        ++host->lost;   // a router's or the host's error: no echo
    if (host->times.size() + host->lost < host->sent)
        return;
    const quint64 generation = m_generation;
    hostEchoesDone(*host);
    if (generation == m_generation)
        fill();
}

void ProbeEngine::onTimer()
{
    const quint64 generation = m_generation;
    const qint64 now = steadyNs();
    std::vector<Slot*> done;
    bool freed = false;
    for (const auto& p : m_slots) {
        Slot& slot = *p;
        ProbeResult& r = m_results[slot.index];
        if (!slot.resolving && !slot.queryDone && now >= slot.nextAttemptNs) {
            if (slot.attemptsSent < m_settings.attempts) {
                sendAttempt(slot);
            } else {
                slot.queryDone = true;
                r.lost += slot.attemptsSent;
                m_byPeer.remove(r.endpoint(), &slot);
                --m_queriesInFlight;
                freed = true;
            }
        }
        if (slot.queryDone && slot.echoDone)
            done.push_back(&slot);
    }
    for (Slot* slot : done) {
        if (generation != m_generation)
            return;
        complete(*slot);
    }
    // Echoes that did not come back in time are lost, for every server of their host.
    std::vector<std::shared_ptr<HostEcho>> late;
    for (const auto& host : std::as_const(m_hostEchoes))
        if (!host->done && now >= host->deadlineNs)
            late.push_back(host);
    for (const auto& host : late) {
        for (int k = 0; k < host->posted; ++k)
            if (m_byEcho.value(host->sequence[k]) == host.get()) {
                m_echo->forget(host->sequence[k]);
                ++host->lost;
            }
        freed = true;
        hostEchoesDone(*host);
        if (generation != m_generation)
            return;
    }
    if (generation == m_generation && (freed || !done.empty()))
        fill();
    else if (generation == m_generation)
        arm();
}

void ProbeEngine::arm()
{
    qint64 next = std::numeric_limits<qint64>::max();
    for (const auto& p : m_slots)
        if (!p->resolving && !p->queryDone)
            next = std::min(next, p->nextAttemptNs);
    for (const auto& host : std::as_const(m_hostEchoes))
        if (!host->done)
            next = std::min(next, host->deadlineNs);
    if (next == std::numeric_limits<qint64>::max()) {
        m_timer->stop();
        return;
    }
    const qint64 waitMs = std::max<qint64>(0, (next - steadyNs() + 999999) / 1000000);
    m_timer->start(static_cast<int>(waitMs));
}

void ProbeEngine::complete(Slot& slot)
{
    const int index = slot.index;
    ProbeResult& r = m_results[index];
    r.state = slot.answered ? ProbeResult::State::Answered : ProbeResult::State::Down;
    if (!slot.echoTimes.isEmpty()) {
        qint64 sum = 0;
        for (int t : slot.echoTimes)
            sum += t;
        r.icmpMs = static_cast<int>((sum + slot.echoTimes.size() / 2) / slot.echoTimes.size());
        const auto [lo, hi] = std::minmax_element(slot.echoTimes.cbegin(), slot.echoTimes.cend());
        r.jitterMs = *hi - *lo;
    }
    auto it = std::find_if(m_slots.begin(), m_slots.end(), [&slot](const auto& p) { return p.get() == &slot; });
    if (it != m_slots.end())
        m_slots.erase(it);
    announce(index);
}
