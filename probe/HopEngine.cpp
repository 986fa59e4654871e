/*
 * Counts the hops to many servers at once without blocking, by sending echo requests with many
 * times-to-live together and taking the smallest one the server itself answered. fill gives each
 * server a slot, up to a limit; answers and time-outs change the slot's counters, and advance then
 * decides whether to wait, send more or finish. finish reports by signals and has fill run again.
 * m_outstanding and m_heldBack point into m_slots, so their entries must go before a slot is
 * freed. One timer, set by arm, serves both the retries and the deadlines.
 */
#include "HopEngine.h"
#include "net/EchoService.h"
#include "net/IcmpEcho.h"

#include <QHostAddress>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <utility>

namespace {
constexpr int MaxTtl = 64;

qint64 steadyNs()
{
    // A steady clock, so setting the system time cannot shift the deadlines.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString statusWords(quint32 status)
{
    switch (status) {
    case IpStatus::DestNetUnreachable: return QStringLiteral("network unreachable");
    case IpStatus::DestHostUnreachable: return QStringLiteral("host unreachable");
    case IpStatus::DestProtocolUnreachable: return QStringLiteral("protocol unreachable");
    case IpStatus::DestPortUnreachable: return QStringLiteral("port unreachable");
    default: return QStringLiteral("failure %1").arg(status);
    }
}
}

HopSettings HopSettings::clamped() const
{
    HopSettings s = *this;
    // maxHops comes first because it bounds firstWave: 100 and 80 become 64 and 64. Slot's arrays
    // end at MaxTtl, so a larger maxHops would index past them.
    s.maxHops = std::clamp(s.maxHops, 1, MaxTtl);
    s.firstWave = std::clamp(s.firstWave, 1, s.maxHops);
    s.attempts = std::clamp(s.attempts, 1, 10);
    s.timeoutMs = std::clamp(s.timeoutMs, 10, 10000);
    s.serversInFlight = std::clamp(s.serversInFlight, 1, 64);
    return s;
}

// What is known of one server while it is being counted. The arrays are indexed by the
// time-to-live itself, so entry 0 stays unused. open includes requests held back for a full send
// buffer, which makes advance wait for them too. serverTtl starts one past MaxTtl, so "not found"
// needs no flag and std::min works from the first answer.
struct HopEngine::Slot {
    int index = 0;
    IpAddress ip;
    int sentUpTo = 0;             // the highest time-to-live sent so far
    int serverTtl = MaxTtl + 1;   // the smallest the server answered
    std::array<quint8, MaxTtl + 1> tries{};
    std::array<quint8, MaxTtl + 1> open{};   // requests of that time-to-live still awaited
    std::array<bool, MaxTtl + 1> router{};   // a router answered it: the server is farther
    quint32 unreachableStatus = 0;
    IpAddress unreachableFrom;

    bool serverFound() const { return serverTtl <= MaxTtl; }
    // Gives 0 when no router below ttl has answered, so that advance then waits for the whole
    // range from 1.
    int highestRouterBelow(int ttl) const
    {
        for (int t = std::min(ttl - 1, MaxTtl); t >= 1; --t)
            if (router[t])
                return t;
        return 0;
    }
};

HopEngine::HopEngine(QObject* parent)
    : QObject(parent),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &HopEngine::onTimer);
}

HopEngine::~HopEngine() { stop(); }

int HopEngine::echoKind() const { return m_echo ? int(m_echo->kind()) : int(IcmpEcho::Kind::None); }

// Ends a run in progress, then opens the echo once and keeps it for later runs. False means only
// that no way to send exists; an empty list succeeds. Signals can come before this returns:
// finished for an empty list, serverFinished for a server without an address.
bool HopEngine::start(const QVector<IpAddress>& servers, QString* error)
{
    stop();
    if (!m_echo) {
        m_echo = std::make_unique<IcmpEcho>();
        m_echo->open();
        if (m_echo->kind() == IcmpEcho::Kind::None) {
            if (error)
                *error = QStringLiteral("Hops cannot be counted: this user may not send ICMP echo requests. To allow "
                                        "it, run as root: ")
                    + m_echo->mendCommand();
            // Dropped so that the next start tries to open it afresh.
            m_echo.reset();
            return false;
        }
        m_echo->startAsync(
            [this](const IcmpEcho::Answer& a) { onAnswer(a.sequence, a.from, a.reply.status, a.reply.roundTripMs); });
    }
    m_results.clear();
    m_results.reserve(servers.size());
    for (const IpAddress& ip : servers) {
        HopResult r;
        r.ip = ip;
        m_results.append(r);
    }
    m_next = m_finished = 0;
    m_running = true;
    fill();
    if (m_results.isEmpty()) {
        m_running = false;
        emit finished();
    }
    return true;
}

// Ends the run without a signal. Servers being counted go back to Queued, while finished ones keep
// their results. A fill still waiting in the event loop then finds m_running false and starts
// nothing.
void HopEngine::stop()
{
    m_timer->stop();
    if (m_echo)
        m_echo->forgetAll();
    m_outstanding.clear();
    m_heldBack.clear();
    m_slots.clear();
    for (HopResult& r : m_results)
        if (r.state == HopResult::State::Counting)
            r.state = HopResult::State::Queued;
    m_running = false;
}

void HopEngine::fill()
{
    // The pings helper sends at a bounded rate: fewer servers at once keep each request's
    // time-out its own rather than the queue's.
    const int limit = m_echo && m_echo->kind() == IcmpEcho::Kind::Helper ? std::min(4, m_settings.serversInFlight)
                                                                         : m_settings.serversInFlight;
    while (m_running && int(m_slots.size()) < limit && m_next < m_results.size()) {
        auto slot = std::make_unique<Slot>();
        slot->index = m_next++;
        slot->ip = m_results[slot->index].ip;
        m_results[slot->index].state = HopResult::State::Counting;
        // The slot lives on the heap, so this reference and the pointers kept elsewhere hold when
        // m_slots grows.
        Slot& s = *slot;
        m_slots.push_back(std::move(slot));
        if (s.ip.isNull()) {
            finish(s, HopResult::State::Unreachable, QStringLiteral("no address"));
            continue;
        }
        sendWave(s, 1, m_settings.firstWave);
        // Needed when the system refused a send at once: no answer or time-out would come to move
        // the slot on.
        advance(s);
    }
    arm();
}

void HopEngine::sendWave(Slot& slot, int from, int to)
{
    for (int ttl = from; ttl <= to; ++ttl)
        send(slot, ttl);
    slot.sentUpTo = std::max(slot.sentUpTo, to);
}

// Ends in one of three ways: posted and awaited, held back because the send buffer is full, or
// refused. giveUpNs is 0 on the first try; a held request carries its limit through each retry, so
// with a time-out of 1000 ms it is held for about 1000 ms in all, not 1000 ms per retry.
void HopEngine::send(Slot& slot, int ttl, qint64 giveUpNs)
{
    quint32 failed = 0;
    const auto sequence = m_echo->post(slot.ip, QByteArray(32, 'H'), static_cast<quint8>(ttl), m_settings.timeoutMs,
                                       &failed);
    const qint64 now = steadyNs();
    if (!sequence && failed == IpStatus::NoResources && (giveUpNs == 0 || now < giveUpNs)) {
        // The burst outgrew the send buffer: the request waits (as one still open) until it drains.
        ++slot.open[ttl];
        m_heldBack.append({&slot, ttl, giveUpNs ? giveUpNs : now + qint64(m_settings.timeoutMs) * 1000000});
        return;
    }
    // Counted only past the hold, so waiting for the buffer uses up no attempt.
    ++slot.tries[ttl];
    ++m_results[slot.index].sent;
    if (!sequence && failed == IpStatus::NoResources)
        return;   // refused for as long as an answer could take: as good as lost
    if (!sequence) {
        // The first reason is kept. 0 stands for none, so a refusal without a status is stored as
        // a general failure.
        if (!slot.unreachableStatus)
            slot.unreachableStatus = failed ? failed : IpStatus::GeneralFailure;
        return;
    }
    ++slot.open[ttl];
    m_outstanding.insert(*sequence, {&slot, ttl, steadyNs() + qint64(m_settings.timeoutMs) * 1000000});
}

void HopEngine::onAnswer(quint16 sequence, const IpAddress& from, quint32 status, quint32 roundTripMs)
{
    // An answer that comes after its time-out, or after its server was finished, has no entry and
    // is dropped.
    const auto it = m_outstanding.constFind(sequence);
    if (it == m_outstanding.constEnd())
        return;
    const Outstanding o = *it;
    m_outstanding.erase(it);
    Slot& slot = *o.slot;
    --slot.open[o.ttl];
    HopResult& r = m_results[slot.index];
    // Answers come in any order: one for step 5 makes room for steps 1 to 4, which stay without an
    // address until theirs arrive.
    if (r.route.size() < o.ttl)
        r.route.resize(o.ttl);
    if (r.route[o.ttl - 1].address.isNull())
        r.route[o.ttl - 1] = {from, int(roundTripMs)};
    if (status == IpStatus::Success && from == slot.ip) {
        // Times-to-live beyond the server reach it as well, so answers to 9, 7 and 8 have to leave
        // 7.
        slot.serverTtl = std::min(slot.serverTtl, o.ttl);
    } else if (status == IpStatus::TtlExpiredTransit) {
        slot.router[o.ttl] = true;
    } else if (!slot.unreachableStatus) {
        slot.unreachableStatus = status;
        slot.unreachableFrom = from;
    }
    advance(slot);
    arm();
}

void HopEngine::onTimer()
{
    const qint64 now = steadyNs();
    // Slots are collected here and advanced only after both loops, because advance may finish a
    // slot, and that erases from the lists being walked.
    QVector<Slot*> touched;
    // Emptied first, since send appends again whatever still does not fit.
    const QVector<Held> held = std::exchange(m_heldBack, {});
    for (int k = 0; k < held.size(); ++k) {
        const Held& h = held[k];
        if (!m_heldBack.isEmpty() && now < h.giveUpNs) {
            m_heldBack.append(h);   // still full: the rest wait for the next pass untried
            continue;
        }
        // Taken back because send counts the request as open again if it is posted or held once
        // more.
        --h.slot->open[h.ttl];
        send(*h.slot, h.ttl, h.giveUpNs);
        if (!touched.contains(h.slot))
            touched << h.slot;
    }
    for (auto it = m_outstanding.begin(); it != m_outstanding.end();) {
        if (it->deadlineNs > now) {
            ++it;
            continue;
        }
        --it->slot->open[it->ttl];
        if (!touched.contains(it->slot))
            touched << it->slot;
        m_echo->forget(it.key());
        it = m_outstanding.erase(it);
    }
    for (Slot* s : touched) {
        // An earlier advance in this pass may have finished and freed it.
        const bool alive = std::any_of(m_slots.begin(), m_slots.end(), [s](const auto& p) { return p.get() == s; });
        if (alive)
            advance(*s);
    }
    arm();
}

// Decides the next step from the slot's counters. An answer from the server is looked at before
// any unreachable report, so it outweighs one. The slot may be freed on return, so a caller must
// not touch it afterwards.
void HopEngine::advance(Slot& slot)
{
    auto openIn = [&slot](int from, int to) {
        for (int t = from; t <= to; ++t)
            if (slot.open[t])
                return true;
        return false;
    };
    if (slot.serverFound()) {
        // Proven when a router answered the step just below the server. Only that step can
        // lower the count (a server reached below it is reached there too), so only it is tried
        // again, up to its attempts; a router that never answers leaves the count as it is.
        const int below = slot.serverTtl - 1;
        if (below == 0 || slot.router[below]) {
            finish(slot, HopResult::State::Counted);
            return;
        }
        if (slot.open[below])
            return;
        // The try made in the wave counts: with 3 attempts, the step below the server is asked at
        // most twice more.
        if (slot.tries[below] < m_settings.attempts) {
            send(slot, below);
            // If nothing is open now, the send was refused and no later event would bring the slot
            // back here, so the count is closed as it stands.
            if (slot.open[below])
                return;
        }
        finish(slot, HopResult::State::Counted);
        return;
    }
    if (slot.unreachableStatus) {
        const QString who = slot.unreachableFrom.toString();
        finish(slot, HopResult::State::Unreachable,
               who.isEmpty() ? statusWords(slot.unreachableStatus)
                             : QStringLiteral("%1, says %2").arg(statusWords(slot.unreachableStatus), who));
        return;
    }
    // No answer from the server yet. Every time-to-live past it reaches it, so one wave holds
    // many chances: wait for the wave, then send the rest of the range once.
    const int top = slot.highestRouterBelow(slot.sentUpTo + 1);
    // Steps up to the highest router that answered lie before the server, so only those above it
    // matter. After a wave to 16 with a router at 9, this waits for 10 to 16; if 16 itself
    // answered, the next wave leaves at once.
    if (top < slot.sentUpTo && openIn(top + 1, slot.sentUpTo))
        return;
    if (slot.sentUpTo < m_settings.maxHops) {
        sendWave(slot, slot.sentUpTo + 1, m_settings.maxHops);
        // A refused send brings no answer, so its reason is acted on now.
        if (slot.unreachableStatus)
            advance(slot);
        return;
    }
    finish(slot, HopResult::State::NoAnswer, QStringLiteral("no answer within %1 hops").arg(m_settings.maxHops));
}

void HopEngine::finish(Slot& slot, HopResult::State state, const QString& problem)
{
    HopResult& r = m_results[slot.index];
    r.state = state;
    r.problem = problem;
    if (state == HopResult::State::Counted) {
        r.hops = slot.serverTtl;
        // Cuts off the steps past the server, which the wave also reached.
        r.route.resize(slot.serverTtl);
    }
    for (auto it = m_outstanding.begin(); it != m_outstanding.end();) {
        if (it->slot == &slot) {
            m_echo->forget(it.key());
            it = m_outstanding.erase(it);
        } else {
            ++it;
        }
    }
    m_heldBack.removeIf([&slot](const Held& h) { return h.slot == &slot; });
    const int index = slot.index;
    // Freed after the caller is done with it: the pass that called may still hold the slot.
    const auto it = std::find_if(m_slots.begin(), m_slots.end(), [&slot](const auto& p) { return p.get() == &slot; });
    // Holds the slot until this method returns, so the reference stays good through the signals
    // below.
    std::unique_ptr<Slot> keep;
    if (it != m_slots.end()) {
        keep = std::move(*it);
        m_slots.erase(it);
    }
    ++m_finished;
    emit serverFinished(index);
    emit progress(m_finished, int(m_results.size()));
    // A handler of the signals above may have called stop.
    if (!m_running)
        return;
    if (m_finished == m_results.size()) {
        // State and timer are settled before the signal, so a handler may start a new run without
        // having it stopped here.
        m_running = false;
        m_timer->stop();
        emit finished();
        return;
    }
    // Left to the event loop because finish can run inside fill's own loop or onTimer's pass,
    // where refilling at once would change m_slots under them.
    QTimer::singleShot(0, this, [this] { fill(); });
}

void HopEngine::arm()
{
    if (!m_heldBack.isEmpty()) {
        m_timer->start(2);   // the send queue drains within milliseconds
        return;
    }
    if (m_outstanding.isEmpty()) {
        m_timer->stop();
        return;
    }
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Outstanding& o : m_outstanding)
        next = std::min(next, o.deadlineNs);
    // Rounded up so the timer does not fire just short of the deadline: 1.2 ms left gives 2. A
    // deadline already past gives 0.
    const qint64 ms = std::max<qint64>(0, (next - steadyNs() + 999999) / 1000000);
    // The cap costs nothing: onTimer finds no request expired and arms again.
    m_timer->start(int(std::min<qint64>(ms, 60000)));
}
