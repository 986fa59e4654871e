#include "ProbeEngine.h"
#include "Q2Query.h"
#include "ServerNameLookups.h"
#include "net/IcmpEcho.h"
#include "net/SocketMessage.h"
#include "serverlist/ServerAddress.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/socket.h>

namespace {
qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int MaxAttempts = ProbeSettings::MaxAttempts;
static_assert(QuerySockets::Attempts == MaxAttempts, "a socket for every attempt");
using Probe = ServerProbe;
constexpr qint64 Ms = 1000000;
constexpr int HelperEchoRate = 450;   // under the ping helper's 500 a second
constexpr int ReadBudget = ReadRest::Budget;
// Sends are grouped in ticks of up to 4 ms, as every wake costs; but never more than 16 queries
// at once, whose answers would queue behind each other and read slower.
constexpr qint64 MaxSendTickNs = 4 * Ms;
constexpr int MaxSendBurst = 16;
}

ProbeEngine::ProbeEngine(QObject* parent)
    : QObject(parent),
      m_rest([this](bool on) {
          if (m_readable)
              m_readable->setEnabled(on);
          if (m_echo)
              on ? m_echo->listen() : m_echo->hold();
      }),
      m_timer(new QTimer(this))
{
    m_lookups = new ServerNameLookups(this,
                                      [this](int index, quint32 round, const IpAddress& ip, const QString& problem) {
                                          lookedUp(index, round, ip, problem);
                                      });
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setObjectName(QStringLiteral("probe pace"));
    connect(m_timer, &QTimer::timeout, this, &ProbeEngine::onTimer);
}

ProbeEngine::~ProbeEngine() { stop(); }

void ProbeEngine::setSettings(const ProbeSettings& settings)
{
    m_settings = settings.clamped();
    m_pace.setCeiling(m_settings.sendRate, m_running);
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
    m_echo->restAfterReads([this] {
        m_rest.rest(steadyNs());
        arm(steadyNs());
    });
}

bool ProbeEngine::openSockets(QString* error)
{
    if (!m_sockets.open(error))
        return false;
    // The event loop watches one descriptor for all of them, not twenty: it asks on every turn.
    if (!m_readable) {
        m_readable = new QSocketNotifier(m_sockets.pollFd(), QSocketNotifier::Read, this);
        m_readable->setObjectName(QStringLiteral("query sockets"));
        connect(m_readable, &QSocketNotifier::activated, this, &ProbeEngine::onSocketsReadable);
    }
    return true;
}

void ProbeEngine::appendResults(const QVector<ServerTarget>& targets, TargetPolicy::Origin origin)
{
    for (const ServerTarget& t : targets) {
        Probe p;
        p.origin = origin;
        p.literal = t.isAddress();
        if (!t.isAddress())   // what the source read: a name to look up, or why it names no server
            (t.problem.isEmpty() ? m_names : m_notServers)
                .insert(int(m_results.size()), t.problem.isEmpty() ? t.name : t.problem);
        m_results.append(ProbeResult::of(t));
        m_probes.push_back(p);
    }
}

bool ProbeEngine::start(const QStringList& addresses, QString* error, TargetPolicy::Origin origin)
{
    return start(ServerTarget::read(addresses), error, origin);
}

bool ProbeEngine::start(const QVector<ServerTarget>& targets, QString* error, TargetPolicy::Origin origin)
{
    stop();
    if (!openSockets(error))
        return false;
    openEcho();
    m_results.clear();
    m_probes.clear();
    m_names.clear();
    m_notServers.clear();
    m_sendsStamped = 0;
    appendResults(targets, origin);
    m_next = m_finished = m_answered = 0;
    m_tokens.start(steadyNs());
    m_pace.start(m_settings.sendRate, steadyNs(), SocketMessage::realtimeNs());
    m_retimes.spans().clear();
    m_running = true;
    if (m_results.isEmpty()) {
        m_running = false;
        emit finished();
        emit echoesFinished();
        return true;
    }
    pump();
    return true;
}

void ProbeEngine::add(const QStringList& addresses, TargetPolicy::Origin origin)
{
    add(ServerTarget::read(addresses), origin);
}

void ProbeEngine::add(const QVector<ServerTarget>& targets, TargetPolicy::Origin origin)
{
    if (targets.isEmpty() || !openSockets(nullptr))
        return;
    openEcho();
    appendResults(targets, origin);
    m_running = true;
    pump();
}

void ProbeEngine::reserve(int servers)
{
    m_results.reserve(servers);
    m_probes.reserve(size_t(servers));
    m_byEndpoint.reserve(servers);
    m_echoes.reserve(servers);
}

void ProbeEngine::again(const QVector<int>& indices, bool echoes)
{
    m_probes.resize(size_t(m_results.size()));   // gone after a stop
    bool any = false;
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
        Probe& p = m_probes[size_t(index)];
        p.restart();
        m_retimes.end(p);
        if (echoes) {
            m_withoutEchoes.remove(index);
            // Pinged afresh, not from this run's earlier echoes; a series still out is kept.
            m_echoes.forgetDone(r.ip);
            if (p.host >= 0 && m_echoes[p.host].done)
                p.host = -1;
        } else {
            m_withoutEchoes.insert(index);
        }
        r.askAgain(echoes);
        m_again.push_back(index);
        any = true;
    }
    if (!any)
        return;
    m_running = true;
    pump();
}

void ProbeEngine::stop()
{
    ++m_generation;
    m_running = false;
    m_timer->stop();
    m_rest.stop();
    m_byEndpoint.clear();
    // Given back, not kept for the next refresh: a hundred thousand hosts' worth is megabytes.
    m_echoes.clear();
    m_again.clear();
    m_ready.clear();
    m_due.clear();
    m_lookups->clear();
    m_retimes.clear();
    m_withoutEchoes.clear();
    if (m_echo)
        m_echo->forgetAll();
    for (ProbeResult& r : m_results)
        if (r.state == ProbeResult::State::Probing)
            r.state = ProbeResult::State::Queued;
    // Nothing is on its way any more: the probes start afresh if asked again.
    std::vector<Probe>().swap(m_probes);
#ifdef __GLIBC__
    // What a refresh of many servers freed goes back to the system, not kept by the allocator.
    malloc_trim(0);
#endif
}

double ProbeEngine::echoRate() const
{
    return m_echo && m_echo->kind() == IcmpEcho::Kind::Helper ? HelperEchoRate : m_pace.rate();
}

void ProbeEngine::pump()
{
    const quint64 generation = m_generation;
    const int series = std::max(1, m_settings.echoRequests);
    m_tokens.refill(steadyNs(), m_pace.rate(), echoRate(), series, 4.0 * MaxSendBurst);
    while (m_running && generation == m_generation && m_tokens.query() && sendNext())
        ;
    while (generation == m_generation && m_tokens.echoSeries(series) && m_echoes.queued())
        postEchoes(m_echoes.takeQueued());
    for (int index; generation == m_generation && m_tokens.query() && (index = m_retimes.takeNext(m_probes)) >= 0;)
        sendAttempt(index, true);
    if (generation == m_generation)
        arm(steadyNs());
}

bool ProbeEngine::sendNext()
{
    while (!m_ready.empty()) {
        const int index = m_ready.front();
        m_ready.pop_front();
        if (m_probes[size_t(index)].waiting) {
            sendAttempt(index);
            return true;
        }
    }
    if (!m_again.empty()) {
        const int index = m_again.front();
        m_again.pop_front();
        begin(index);
        return true;
    }
    if (m_next < m_results.size()) {
        begin(m_next++);
        return true;
    }
    return false;
}

void ProbeEngine::begin(int index)
{
    ProbeResult& r = m_results[index];
    if (m_probes[size_t(index)].literal) {
        r.state = ProbeResult::State::Probing;
        resolved(index, r.ip);
        return;
    }
    // What the sources read once: a name to look up, or why the entry names no server.
    if (const auto bad = m_notServers.constFind(index); bad != m_notServers.cend())
        return finishBad(index, *bad);
    r.state = ProbeResult::State::Probing;
    m_lookups->ask(index, m_probes[size_t(index)].round, m_names.value(index));
}

void ProbeEngine::lookedUp(int index, quint32 round, const IpAddress& ip, const QString& problem)
{
    if (m_probes[size_t(index)].round != round)
        return;
    const quint64 generation = m_generation;
    if (!ip.isNull())
        resolved(index, ip, false);
    else
        finishBad(index, problem);
    if (generation == m_generation)
        pump();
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
        // The spans are whole now: answers that came before a span's last one are timed again too.
        m_retimes.queueWhatQueued(m_probes);
        m_running = false;
        emit finished();
        if (generation == m_generation && echoesPending() == 0)
            emit echoesFinished();
    }
}

void ProbeEngine::resolved(int index, const IpAddress& ip, bool sendNow)
{
    ProbeResult& r = m_results[index];
    const ServerEndpoint endpoint{ip, r.port};
    if (!ServerAddress::isUnicastTarget(endpoint) || (ip.isV6() && !m_sockets.hasV6())) {
        // Never a datagram to a group, a broadcast or a reserved address, whoever listed it.
        finishBad(index,
                  ip.isV6() && !m_sockets.hasV6() && endpoint.address.isUnicastTarget()
                      ? QStringLiteral("%1 is an IPv6 address, and this system has no IPv6.").arg(r.addressText)
                      : QStringLiteral("%1 is not a server address.").arg(r.addressText));
        return;
    }
    r.ip = ip;
    if (const auto same = m_byEndpoint.constFind(endpoint); same != m_byEndpoint.cend()) {
        // A name of a server already asked: one server, asked once.
        r.state = ProbeResult::State::Duplicate;
        r.sameAs = *same;
        announce(index);
        return;
    }
    Probe& p = m_probes[size_t(index)];
    if (!p.literal && m_policy && !std::exchange(p.admitted, true)) {
        // A looked-up name: the same rules as an address listed as one.
        if (const auto v = m_policy->admit(endpoint, p.origin); v != TargetPolicy::Verdict::Take) {
            finishBad(index, TargetPolicy::why(v, endpoint));
            return;
        }
    }
    m_byEndpoint.insert(endpoint, index);
    p.waiting = true;
    if (!m_withoutEchoes.remove(index) && p.host < 0)
        joinEchoes(index);
    if (sendNow)
        sendAttempt(index);
    else
        m_ready.push_back(index);   // a looked-up name: first in line
}

void ProbeEngine::sendAttempt(int index, bool retime)
{
    ProbeResult& r = m_results[index];
    Probe& p = m_probes[size_t(index)];
    static const QByteArray query = Q2Query::datagram(Q2Query::StatusStage);
    socklen_t length = 0;
    const sockaddr_storage to = r.ip.socketAddress(r.port, &length);
    const int attempt = p.noteSend(SocketMessage::realtimeNs());
    if (retime) {
        // Not counted as sent or lost: it only times a server already answered.
        p.retime = Probe::RetimeOut;
        ++p.round;   // the status attempts' deadlines are not this one's
    } else {
        ++r.sent;
        ++r.queryAttempts;
    }
    m_tokens.takeQuery();
    // A send the system refuses (no route) is an attempt lost like any other.
    const int fd = m_sockets.fd(r.ip.isV6(), attempt);
    if (::sendto(fd, query.constData(), static_cast<size_t>(query.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                 length)
        >= 0)
        m_sockets.sent(fd, index, p.round, attempt, m_generation);
    m_due.push_back({steadyNs() + qint64(m_settings.attemptSpacingMs) * Ms, index, p.round});
}

void ProbeEngine::retimeDone(int index, bool better)
{
    m_retimes.end(m_probes[size_t(index)]);
    const quint64 generation = m_generation;
    if (better)
        emit echoesIn(index);
    if (generation == m_generation && echoesPending() == 0 && !m_running)
        emit echoesFinished();
}

void ProbeEngine::joinEchoes(int index)
{
    if (!echoAvailable() || m_settings.echoRequests == 0)
        return;
    const IpAddress ip = m_results[index].ip;
    if (ip.isV6() && !m_echo->hasV6())
        return;   // no ICMPv6 here: the ICMP cell stays empty, as for a user without pings
    const int host = m_echoes.join(ip);
    m_probes[size_t(index)].host = host;
    m_probes[size_t(index)].nextOfHost = std::exchange(m_echoes[host].firstServer, index);
}

void ProbeEngine::postEchoes(int h)
{
    const int requests = m_settings.echoRequests;
    m_tokens.takeEchoSeries(requests);
    // As long as the game's answers are waited for: a far server's echoes count as its answers do.
    const int waitMs = std::max(m_settings.echoTimeoutMs, m_settings.attempts * m_settings.attemptSpacingMs);
    if (!m_echoes.post(h, *m_echo, m_results[m_echoes[h].firstServer].ip, requests, waitMs,
                       steadyNs() + qint64(waitMs) * Ms))
        hostEchoesDone(h);
}

void ProbeEngine::takeEchoes(int index, int h)
{
    const HostEchoes::Series& s = m_echoes[h];
    m_results[index].takeEchoes(s.sent, s.lost, s.meanMs(), s.spreadMs());
}

void ProbeEngine::hostEchoesDone(int h)
{
    if (!m_echoes.finish(h))
        return;
    const quint64 generation = m_generation;
    for (int index = m_echoes[h].firstServer; index >= 0;) {
        const Probe& p = m_probes[size_t(index)];
        const int next = p.nextOfHost;
        // Numbers for a status already told: they fill in after.
        if (p.host == h && p.statusDone) {
            takeEchoes(index, h);   // afresh: a handler may have added hosts
            emit echoesIn(index);
            if (generation != m_generation)
                return;
        }
        index = next;
    }
    if (echoesPending() == 0 && !m_running)
        emit echoesFinished();
}

void ProbeEngine::onSocketsReadable()
{
    m_rest.rest(steadyNs());
    const int read = readSockets();
    m_rest.readOnWake(read, steadyNs());
}

int ProbeEngine::readSockets()
{
    const quint64 generation = m_generation;
    std::array<QuerySockets::Ready, 2 * QuerySockets::Attempts> ready{};
    const int n = m_sockets.ready(ready.data(), int(ready.size()));
    int read = 0;
    for (int k = 0; k < n && generation == m_generation && read < ReadBudget; ++k)
        read += onUdpReadable(ready[size_t(k)].fd, ready[size_t(k)].attempt, ReadBudget - read);
    if (m_echo && generation == m_generation)
        read += m_echo->readPending();
    return read;
}

void ProbeEngine::readErrorQueue(int fd, int attempt, std::vector<int>& refused)
{
    const auto stamp = [this](const QuerySockets::Sent& sent, qint64 stampNs) {
        // Of this refresh only (a stop drops the probes, a new start numbers its own from 0), and
        // of the round asked now.
        if (sent.generation == m_generation && size_t(sent.index) < m_probes.size()
            && m_probes[size_t(sent.index)].round == sent.round
            && m_probes[size_t(sent.index)].takeSendStamp(sent.attempt, stampNs))
            ++m_sendsStamped;
    };
    const auto portUnreachable = [&](const SocketMessage& m, const IpAddress& offender) {
        // The server's own host says so, about an attempt of the asking under way; a router's
        // word, or an old attempt's, leaves the attempts to run.
        const ServerEndpoint to{m.sender(), m.senderPort()};
        const auto it = m_byEndpoint.constFind(to);
        if (it == m_byEndpoint.cend() || offender != to.address)
            return;
        Probe& p = m_probes[size_t(*it)];
        if (!p.endOnRefusal(attempt))
            return;
        m_results[*it].refused = true;
        m_results[*it].lost += p.attemptsSent;
        refused.push_back(*it);
    };
    m_sockets.takeErrorQueue(fd, stamp, portUnreachable);
}

int ProbeEngine::onUdpReadable(int fd, int attempt, int most)
{
    const quint64 generation = m_generation;
    // The sends' own times first: an answer in this batch is timed from them.
    std::vector<int> refused;
    readErrorQueue(fd, attempt, refused);
    std::vector<int> done;
    std::vector<std::pair<int, bool>> retimed;
    // Bounded per pass, so the window paints between bursts; the notifier fires again for the rest.
    int read = 0;
    for (; read < most; ++read) {
        SocketMessage m;
        if (!m.receive(fd)) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            continue;   // an ICMP error's word that came since the queue was read
        }
        // Only the address and port a query went to count: anything else is not an answer.
        const auto it = m_byEndpoint.constFind(ServerEndpoint{m.sender(), m.senderPort()});
        if (it == m_byEndpoint.cend())
            continue;
        const int index = *it;
        Probe& p = m_probes[size_t(index)];
        if (p.retime == Probe::RetimeOut && attempt == p.attemptsSent - 1) {
            // What it says was read from the first answer; only its time counts.
            if (const auto better = Retimes::answer(m_results[index].gamePingMs, p, attempt, m))
                retimed.emplace_back(index, *better);
            continue;
        }
        if (takeAnswer(index, attempt, m))
            done.push_back(index);
    }
    for (int index : done) {
        if (generation != m_generation)
            return read;
        complete(index, true);
    }
    for (int index : refused) {
        if (generation != m_generation)
            return read;
        complete(index, false);
    }
    for (const auto& [index, better] : retimed) {
        if (generation != m_generation)
            return read;
        retimeDone(index, better);
    }
    if (generation == m_generation) {
        adjustRate(steadyNs());
        pump();
    }
    return read;
}

bool ProbeEngine::takeAnswer(int index, int attempt, SocketMessage& m)
{
    Probe& p = m_probes[size_t(index)];
    if (!p.waiting || attempt >= p.attemptsSent)
        return false;   // not asked now, or an answer to an attempt of an earlier run
    auto parsed = StatusReply::parse(m.bytes());
    if (!parsed)
        return false;
    p.waiting = false;
    p.answeredAttempt = static_cast<qint8>(attempt);
    m_retimes.spans().answered(p.sentRealNs(attempt), m.receivedNs());
    ProbeResult& r = m_results[index];
    r.gamePingMs = static_cast<int>(std::max<qint64>(0, m.receivedNs() - p.sentRealNs(attempt)) / Ms);
    r.lost += attempt;   // the attempts before it went unanswered
    ProbeResult::Texts& texts = r.texts();
    texts.reply = *std::move(parsed);
    texts.summary = StatusReply::summarize(texts.reply);
    countAnswer(p, attempt);
    return true;
}

void ProbeEngine::onEchoAnswer(quint16 sequence, bool replied, quint32 roundTripMs)
{
    if (const int h = m_echoes.answer(sequence, replied, roundTripMs); h >= 0)
        hostEchoesDone(h);
}

void ProbeEngine::onTimer()
{
    const quint64 generation = m_generation;
    // What waits in the sockets is read before any deadline is judged: it came in time.
    m_rest.onTimer(steadyNs, [this] { return readSockets(); });
    if (generation != m_generation)
        return;
    expire(steadyNs());
    if (generation == m_generation)
        pump();
}

void ProbeEngine::expire(qint64 now)
{
    const quint64 generation = m_generation;
    while (!m_due.empty() && m_due.front().atNs <= now) {
        const Due d = m_due.front();
        m_due.pop_front();
        Probe& p = m_probes[size_t(d.index)];
        if (d.round == p.round && p.retime == Probe::RetimeOut) {
            retimeDone(d.index, false);   // no answer this time: the first round trip stands
            if (generation != m_generation)
                return;
            continue;
        }
        if (d.round != p.round || !p.waiting)
            continue;   // answered, or asked again since
        if (p.attemptsSent < m_settings.attempts) {
            m_ready.push_back(d.index);
            continue;
        }
        p.waiting = false;
        m_results[d.index].lost += p.attemptsSent;
        complete(d.index, false);
        if (generation != m_generation)
            return;
    }
    // Echoes that did not come back in time are lost, for every server of their host.
    for (int h; m_echo && (h = m_echoes.expireNext(now, *m_echo)) >= 0;) {
        hostEchoesDone(h);
        if (generation != m_generation)
            return;
    }
}

void ProbeEngine::arm(qint64 now)
{
    qint64 next = std::numeric_limits<qint64>::max();
    const double rate = m_pace.rate();
    const qint64 sendTick = std::clamp<qint64>(qint64(MaxSendBurst / rate * 1e9), Ms, MaxSendTickNs);
    const bool toSend = (m_running && (!m_ready.empty() || !m_again.empty() || m_next < m_results.size()))
        || m_retimes.queued();
    if (toSend)
        next = now + std::max<qint64>(sendTick, m_tokens.nsUntilQuery(rate));
    if (m_echoes.queued())
        next = std::min(
            next, now + std::max(sendTick, m_tokens.nsUntilEchoSeries(m_settings.echoRequests, rate, echoRate())));
    if (!m_due.empty())
        next = std::min(next, m_due.front().atNs);
    next = std::min(next, m_echoes.nextDeadline());
    if (m_rest.untilNs() > 0)
        next = std::min(next, m_rest.untilNs());
    if (next == std::numeric_limits<qint64>::max()) {
        m_timer->stop();
        return;
    }
    m_timer->start(static_cast<int>(std::max<qint64>(0, (next - now + Ms - 1) / Ms)));
}

void ProbeEngine::complete(int index, bool answered)
{
    ProbeResult& r = m_results[index];
    Probe& p = m_probes[size_t(index)];
    r.state = answered ? ProbeResult::State::Answered : ProbeResult::State::Down;
    p.statusDone = true;
    if (answered && m_retimes.spans().covers(p.sentRealNs(p.answeredAttempt)))
        m_retimes.queue(index, p);
    if (p.host >= 0 && m_echoes[p.host].done)
        takeEchoes(index, p.host);
    announce(index);
}

// The pace's own rules are SendPace's; here the answers go to it, and a cut or its undoing is
// followed by what queued behind our burst being timed again.
void ProbeEngine::countAnswer(const Probe& p, int attempt)
{
    m_pace.countAnswer(steadyNs(), p.sentRealNs(attempt), attempt > 0 ? p.sentRealNs(attempt - 1) : -1);
}

void ProbeEngine::adjustRate(qint64 now)
{
    const qint64 round = qint64(m_settings.attemptSpacingMs) * Ms + 200 * Ms;
    const qint64 realNs = SocketMessage::realtimeNs();
    switch (m_pace.adjust(now, realNs, round)) {
    case SendPace::Change::Cut:
        m_retimes.spans().cut(m_pace.cutPaceBeganRealNs(), realNs);
        // What was answered of that pace's queries is timed again at the new one.
        m_retimes.queueWhatQueued(m_probes);
        break;
    case SendPace::Change::CutUndone: m_retimes.spans().undoLast(); break;
    case SendPace::Change::None:
    case SendPace::Change::Raised: break;
    }
}
