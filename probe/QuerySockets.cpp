#include "QuerySockets.h"
#include "net/SocketMessage.h"
#include <cerrno>
#include <cstring>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

QuerySockets::QuerySockets()
{
    m_fd.fill(-1);
    m_fd6.fill(-1);
}

QuerySockets::~QuerySockets()
{
    for (const auto* fds : {&m_fd, &m_fd6})
        for (int fd : *fds)
            if (fd >= 0)
                ::close(fd);
    if (m_poll >= 0)
        ::close(m_poll);
}

bool QuerySockets::open(QString* error)
{
    if (isOpen())
        return true;
    const auto failed = [error](int code) {
        if (error)
            *error = QStringLiteral("Could not open a network socket for the queries: %1.")
                         .arg(QString::fromLocal8Bit(std::strerror(code)));
        return false;
    };
    if (m_poll < 0) {
        m_poll = ::epoll_create1(EPOLL_CLOEXEC);
        if (m_poll < 0)
            return failed(errno);
    }
    for (int family : {AF_INET, AF_INET6}) {
        std::array<int, Attempts> fds;
        fds.fill(-1);
        int code = 0;
        for (int attempt = 0; attempt < Attempts && code == 0; ++attempt) {
            fds[size_t(attempt)] = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            code = fds[size_t(attempt)] < 0 ? errno : 0;
        }
        if (code != 0) {
            for (int fd : fds)
                if (fd >= 0)
                    ::close(fd);
            if (family == AF_INET6)
                break;   // a system without IPv6: its servers say so
            return failed(code);
        }
        for (int attempt = 0; attempt < Attempts; ++attempt)
            prepare(fds[size_t(attempt)], family, attempt);
        (family == AF_INET ? m_fd : m_fd6) = fds;
    }
    return true;
}

void QuerySockets::prepare(int fd, int family, int attempt)
{
    int on = 1;
    if (family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    if (family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
    else
        ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    // Each send's kernel time on the error queue: numbered, without the datagram. Where the
    // kernel refuses, the time before the call stands.
    const int stamps = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_ID
        | SOF_TIMESTAMPING_OPT_TSONLY;
    if (::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &stamps, sizeof stamps) == 0)
        m_sends.insert(fd, SendLog{});
    // Room for a second of answers at the highest pace while the window paints.
    int buffer = 4 * 1024 * 1024;
    // Past net.core.rmem_max where this process may (CAP_NET_ADMIN), else up to it.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = (quint64(quint32(fd)) << 32) | quint32(attempt);
    ::epoll_ctl(m_poll, EPOLL_CTL_ADD, fd, &e);
}

void QuerySockets::sent(int fd, int index, quint32 round, int attempt, quint64 generation)
{
    const auto log = m_sends.find(fd);
    if (log == m_sends.end())
        return;
    log->waiting.push_back({log->nextId++, index, round, quint8(attempt), generation});
    if (log->waiting.size() > 100000)
        log->waiting.pop_front();   // stamps that never came: not kept for ever
}

void QuerySockets::takeErrorQueue(int fd, const std::function<void(const Sent&, qint64)>& stamp,
                                  const std::function<void(const SocketMessage&, const IpAddress&)>& refused)
{
    const auto log = m_sends.find(fd);
    // Bounded: a queue that fills as fast as it is read does not hold the window.
    for (int k = 0; k < 4096; ++k) {
        SocketMessage m;
        if (!m.receive(fd, MSG_ERRQUEUE))
            return;
        if (const auto error = m.icmpError()) {
            if (error->portUnreachable)
                refused(m, error->offender);
            continue;
        }
        const auto sendStamp = m.sendStamp();
        if (!sendStamp || log == m_sends.end())
            continue;
        // Sends whose stamps did not come are passed over; a stamp of no send waiting is none.
        while (!log->waiting.empty() && qint32(log->waiting.front().id - sendStamp->id) < 0)
            log->waiting.pop_front();
        if (log->waiting.empty() || log->waiting.front().id != sendStamp->id)
            continue;
        const Sent sent = log->waiting.front();
        log->waiting.pop_front();
        stamp(sent, sendStamp->ns);
    }
}

int QuerySockets::ready(Ready* out, int most) const
{
    std::array<epoll_event, 2 * Attempts> events{};
    const int n = ::epoll_wait(m_poll, events.data(), std::min(most, int(events.size())), 0);
    for (int k = 0; k < n; ++k)
        out[k] = {int(events[size_t(k)].data.u64 >> 32), int(events[size_t(k)].data.u64 & 0xffffffffU)};
    return std::max(n, 0);
}
