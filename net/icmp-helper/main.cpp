// zentrova-icmp-helper: the only part of Tarvenix that holds a privilege. It opens a raw ICMP
// socket (and an ICMPv6 one where the system has IPv6) with cap_net_raw, drops every capability, and then only sends
// echo requests that the program asks for on standard input and reports the answers on standard output, each with the
// id of its request (many may be under way at once).
#include "net/EchoService.h"
#include "net/IcmpHelperProtocol.h"
#include "net/IcmpPacket.h"
#include "net/IcmpSocketFilter.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <linux/capability.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <deque>
#include <map>
#include <algorithm>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

bool dropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capset, &header, data) != 0)
        return false;
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

using Request = IcmpHelperProtocol::Request;

// A request sent and not answered yet; it ends at its reply or at its deadline.
struct Outstanding {
    Request request;
    Clock::time_point start;
    Clock::time_point deadline;
};

constexpr int MaxOutstanding = 256;   // requests read ahead of their answers
const auto Spacing = std::chrono::microseconds(1000000 / IcmpHelperProtocol::MaxRequestsPerSecond);

void print(const IcmpHelperProtocol::Answer& a) { std::fputs(IcmpHelperProtocol::answerLine(a).constData(), stdout); }

struct Sockets {
    int v4 = -1;
    int v6 = -1;
};

// Sends one request; its answer at once when the system refuses the send.
void send(const Sockets& fds, quint16 identifier, quint16 sequence, const Request& r,
          std::map<quint16, Outstanding>& out)
{
    const bool v6 = r.destination.isV6();
    const int fd = v6 ? fds.v6 : fds.v4;
    const int ttl = r.ttl;
    if (v6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl);
    else
        setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    QByteArray packet = IcmpPacket::echoRequest(identifier, sequence, r.payload);
    if (v6) {
        packet[0] = static_cast<char>(IcmpPacket::Echo6RequestType);
        packet[2] = packet[3] = 0;   // the kernel sums ICMPv6 itself
    }
    socklen_t length = 0;
    const sockaddr_storage to = r.destination.socketAddress(0, &length);
    const auto start = Clock::now();
    if (fd < 0
        || sendto(fd, packet.constData(), static_cast<size_t>(packet.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                  length)
            < 0) {
        IcmpHelperProtocol::Answer a;
        a.id = r.id;
        a.status = fd < 0 ? IpStatus::GeneralFailure : IcmpPacket::statusForSendError(errno);
        print(a);
        return;
    }
    out[sequence] = {r, start, start + std::chrono::milliseconds(std::max(r.timeoutMs, IcmpHelperProtocol::MinWaitMs))};
}

// Reads what the socket holds and answers the requests it answers.
void readReplies(int fd, bool v6, quint16 identifier, std::map<quint16, Outstanding>& out)
{
    for (int k = 0; k < 256; ++k) {
        char buf[1500];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0)
            return;
        const QByteArray bytes(buf, static_cast<int>(n));
        const auto parsed = v6 ? IcmpPacket::parseIcmp6(bytes) : IcmpPacket::parseIpPacket(bytes);
        if (!parsed)
            continue;
        const auto it = out.find(parsed->sequence);
        if (it == out.end())
            continue;
        const IpAddress& to = it->second.request.destination;
        const IpAddress sender = v6 ? IpAddress::fromSockaddr(reinterpret_cast<const sockaddr*>(&from))
                                    : IpAddress::v4(ntohl(parsed->source));
        if (v6 ? !IcmpPacket::answers6(*parsed, identifier, parsed->sequence, sender == to, true)
               : !IcmpPacket::answers(*parsed, identifier, parsed->sequence, htonl(to.toV4()), true))
            continue;
        IcmpHelperProtocol::Answer a;
        a.id = it->second.request.id;
        a.replied = true;
        a.status = v6 ? IcmpPacket::statusFor6(parsed->type, parsed->code)
                      : IcmpPacket::statusFor(parsed->type, parsed->code);
        a.from = sender;
        a.roundTripMs = static_cast<quint32>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - it->second.start).count());
        print(a);
        out.erase(it);
    }
}

// Takes the complete lines of `input`; a line past the limit is refused whole.
void takeLines(QByteArray& input, bool& skipping, std::deque<Request>& queue)
{
    for (;;) {
        const int lf = static_cast<int>(input.indexOf('\n'));
        if (lf < 0) {
            if (input.size() > IcmpHelperProtocol::MaxLine) {
                if (!skipping)
                    std::printf("- ERR line too long\n");
                skipping = true;
                input.clear();
            }
            return;
        }
        const QByteArray line = input.left(lf);
        input.remove(0, lf + 1);
        if (skipping || line.size() > IcmpHelperProtocol::MaxLine) {
            if (!skipping)
                std::printf("- ERR line too long\n");
            skipping = false;
            continue;
        }
        QString why;
        if (const auto request = IcmpHelperProtocol::parseRequest(line, &why))
            queue.push_back(*request);
        else
            std::printf("- ERR %s\n", why.toLatin1().constData());
    }
}
// The raw sockets, filtered to echo replies and errors: the identifier is checked on each.
Sockets openSockets(quint16 identifier)
{
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0)
        IcmpSocketFilter::attach(fd, identifier);
    const int fd6 = fd >= 0 ? socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6) : -1;
    if (fd6 >= 0) {
        icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(IcmpPacket::Echo6ReplyType, &filter);
        ICMP6_FILTER_SETPASS(ICMP6_DST_UNREACH, &filter);
        ICMP6_FILTER_SETPASS(ICMP6_TIME_EXCEEDED, &filter);
        setsockopt(fd6, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    }
    return Sockets{fd, fd6};
}

// Requests are read as they come and kept until answered, many at once; they leave no faster
// than ping lets an ordinary user send, and answers go out in the order they come.
struct Service {
    Service(const Sockets& s, quint16 id)
        : sockets(s),
          identifier(id)
    {
    }
    Sockets sockets;
    quint16 identifier;
    quint16 sequence = 0;
    std::deque<Request> queue;
    std::map<quint16, Outstanding> outstanding;
    QByteArray input;
    bool skipping = false;
    bool inputEnded = false;
    Clock::time_point nextSend{};

    void sendDue(Clock::time_point now)
    {
        while (!queue.empty() && now >= nextSend && outstanding.size() < MaxOutstanding) {
            do
                ++sequence;
            while (outstanding.count(sequence));
            send(sockets, identifier, sequence, queue.front(), outstanding);
            queue.pop_front();
            nextSend = std::max(now, nextSend) + Spacing;
        }
    }

    void expire(Clock::time_point now)
    {
        for (auto it = outstanding.begin(); it != outstanding.end();) {
            if (now < it->second.deadline) {
                ++it;
                continue;
            }
            IcmpHelperProtocol::Answer a;
            a.id = it->second.request.id;
            a.status = IpStatus::TimedOut;
            print(a);
            it = outstanding.erase(it);
        }
    }

    // Until input, a reply, the next send or the next deadline; -1: no end.
    int waitMs() const
    {
        auto until = Clock::time_point::max();
        if (!queue.empty() && outstanding.size() < MaxOutstanding)
            until = nextSend;
        for (const auto& [seq, o] : outstanding)
            until = std::min(until, o.deadline);
        if (until == Clock::time_point::max())
            return -1;
        // Rounded up: a wait of less than a millisecond left must still wait, not return at once.
        const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
        return leftUs <= 0 ? 0 : static_cast<int>((leftUs + 999) / 1000);
    }

    void readInput()
    {
        char chunk[4096];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            inputEnded = true;
            if (!input.isEmpty())
                input.append('\n');   // a last line without its line end still counts
        } else {
            input.append(chunk, static_cast<int>(n));
        }
        takeLines(input, skipping, queue);
    }

    // False when polling fails.
    bool step()
    {
        const auto now = Clock::now();
        sendDue(now);
        expire(now);
        pollfd p[3] = {{sockets.v4, POLLIN, 0}, {sockets.v6, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // No more reading ahead than it keeps: a writer that floods waits on the pipe.
        const bool reading = !inputEnded && queue.size() < MaxOutstanding;
        if (!reading)
            p[2].fd = -1;
        if (done())
            return true;
        if (poll(p, 3, waitMs()) < 0 && errno != EINTR)
            return false;
        if (p[0].revents & POLLIN)
            readReplies(sockets.v4, false, identifier, outstanding);
        if (p[1].revents & POLLIN)
            readReplies(sockets.v6, true, identifier, outstanding);
        if (reading && (p[2].revents & (POLLIN | POLLHUP)))
            readInput();
        return true;
    }

    bool done() const { return inputEnded && queue.empty() && outstanding.empty(); }
};
}

int main()
{
    const quint16 identifier = static_cast<quint16>(getpid() & 0xFFFF);
    const Sockets sockets = openSockets(identifier);
    const bool dropped = dropCapabilities();
    if (sockets.v4 < 0) {
        std::printf("- ERR no raw ICMP socket: %s\n", std::strerror(errno));
        return 1;
    }
    if (!dropped) {
        std::printf("- ERR could not drop privileges\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("READY\n");
    Service service(sockets, identifier);
    while (!service.done())
        if (!service.step())
            return 1;
    return 0;
}
