// zentrova-icmp-helper: the only part of Tarvenix that holds a privilege. It opens one raw ICMP
// socket with cap_net_raw, drops every capability, and then only sends echo requests that the
// program asks for on standard input and reports the answers on standard output, each with the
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

// Sends one request; its answer at once when the system refuses the send.
void send(int fd, quint16 identifier, quint16 sequence, const Request& r, std::map<quint16, Outstanding>& out)
{
    const int ttl = r.ttl;
    setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    const QByteArray packet = IcmpPacket::echoRequest(identifier, sequence, r.payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = r.destination;
    const auto start = Clock::now();
    if (sendto(fd, packet.constData(), static_cast<size_t>(packet.size()), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to)
        < 0) {
        IcmpHelperProtocol::Answer a;
        a.id = r.id;
        a.status = IcmpPacket::statusForSendError(errno);
        print(a);
        return;
    }
    out[sequence] = {r, start, start + std::chrono::milliseconds(std::max(r.timeoutMs, IcmpHelperProtocol::MinWaitMs))};
}

// Reads what the socket holds and answers the requests it answers.
void readReplies(int fd, quint16 identifier, std::map<quint16, Outstanding>& out)
{
    for (int k = 0; k < 256; ++k) {
        char buf[1500];
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0)
            return;
        const auto parsed = IcmpPacket::parseIpPacket(QByteArray(buf, static_cast<int>(n)));
        if (!parsed)
            continue;
        const auto it = out.find(parsed->sequence);
        if (it == out.end()
            || !IcmpPacket::answers(*parsed, identifier, parsed->sequence, it->second.request.destination, true))
            continue;
        IcmpHelperProtocol::Answer a;
        a.id = it->second.request.id;
        a.replied = true;
        a.status = IcmpPacket::statusFor(parsed->type, parsed->code);
        a.from = parsed->source;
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
}

int main()
{
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    const quint16 identifier = static_cast<quint16>(getpid() & 0xFFFF);
    if (fd >= 0)
        IcmpSocketFilter::attach(fd, identifier);
    const bool dropped = dropCapabilities();
    if (fd < 0) {
        std::printf("- ERR no raw ICMP socket: %s\n", std::strerror(errno));
        return 1;
    }
    if (!dropped) {
        std::printf("- ERR could not drop privileges\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("READY\n");
    // Requests are read as they come and kept until answered, many at once; they leave no faster
    // than ping lets an ordinary user send, and answers go out in the order they come.
    quint16 sequence = 0;
    std::deque<Request> queue;
    std::map<quint16, Outstanding> outstanding;
    QByteArray input;
    bool skipping = false;
    bool inputEnded = false;
    Clock::time_point nextSend{};
    for (;;) {
        const auto now = Clock::now();
        while (!queue.empty() && now >= nextSend && outstanding.size() < MaxOutstanding) {
            do
                ++sequence;
            while (outstanding.count(sequence));
            send(fd, identifier, sequence, queue.front(), outstanding);
            queue.pop_front();
            nextSend = std::max(now, nextSend) + Spacing;
        }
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
        if (inputEnded && queue.empty() && outstanding.empty())
            break;
        // Wait for input, a reply, the next send or the next deadline.
        auto until = Clock::time_point::max();
        if (!queue.empty() && outstanding.size() < MaxOutstanding)
            until = nextSend;
        for (const auto& [seq, o] : outstanding)
            until = std::min(until, o.deadline);
        int waitMs = -1;
        if (until != Clock::time_point::max()) {
            // Rounded up: a wait of less than a millisecond left must still wait, not return at once.
            const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
            waitMs = leftUs <= 0 ? 0 : static_cast<int>((leftUs + 999) / 1000);
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // No more reading ahead than it keeps: a writer that floods waits on the pipe.
        const bool readInput = !inputEnded && queue.size() < MaxOutstanding;
        if (poll(p, readInput ? 2 : 1, waitMs) < 0 && errno != EINTR)
            return 1;
        if (p[0].revents & POLLIN)
            readReplies(fd, identifier, outstanding);
        if (readInput && (p[1].revents & (POLLIN | POLLHUP))) {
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
    }
    return 0;
}
