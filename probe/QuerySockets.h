#pragma once
#include "net/IpAddress.h"
#include <QHash>
#include <QString>
#include <array>
#include <deque>
#include <functional>

// The probe's query sockets: one per attempt number and family, so that an answer comes to the
// port its query left from and is timed from its own attempt's send, however late it comes; all
// in one epoll set, the one descriptor the event loop watches. Each send's kernel time (its
// software transmit stamp, SO_TIMESTAMPING) is kept where the kernel gives it: the time taken
// before the call is early by however long the process then waits to run, which on a busy
// machine would add to every ping. The kernel's errors for the sends come on the same queue
// (IP_RECVERR): a host that answers "port unreachable" ends its server at once.
class QuerySockets {
public:
    static constexpr int Attempts = 10;
    QuerySockets();
    ~QuerySockets();
    QuerySockets(const QuerySockets&) = delete;
    QuerySockets& operator=(const QuerySockets&) = delete;

    // Once; false with the reason when no IPv4 socket opens (a system without IPv6 has none of those).
    bool open(QString* error);
    bool isOpen() const { return m_fd[0] >= 0; }
    bool hasV6() const { return m_fd6[0] >= 0; }
    int pollFd() const { return m_poll; }
    int fd(bool v6, int attempt) const { return (v6 ? m_fd6 : m_fd)[size_t(attempt)]; }

    // What a send was, told back with its stamp.
    struct Sent {
        quint32 id;
        int index;
        quint32 round;
        quint8 attempt;
        quint64 generation;   // the refresh it was sent in
    };
    // A send that the system took: logged for its stamp, where this socket is stamped.
    void sent(int fd, int index, quint32 round, int attempt, quint64 generation);
    // What the kernel queued for this socket's sends: their stamps, each with what was sent, and
    // ICMP errors (a host that says no server listens), each with the send's destination.
    void takeErrorQueue(int fd, const std::function<void(const Sent&, qint64 stampNs)>& stamp,
                        const std::function<void(const struct SocketMessage&, const IpAddress& offender)>& refused);
    // The sockets with datagrams waiting, each with its attempt number; at most `most` of them.
    struct Ready {
        int fd;
        int attempt;
    };
    int ready(Ready* out, int most) const;

private:
    void prepare(int fd, int family, int attempt);
    std::array<int, Attempts> m_fd;    // IPv4
    std::array<int, Attempts> m_fd6;   // IPv6; closed on a system without it
    int m_poll = -1;
    struct SendLog {
        quint32 nextId = 0;
        std::deque<Sent> waiting;   // for their stamps, in order, by the kernel's number for them
    };
    QHash<int, SendLog> m_sends;   // by socket
};
