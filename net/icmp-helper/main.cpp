// zentrova-icmp-helper: the only part of Tarvenix that holds a privilege. It opens one raw ICMP
// socket with cap_net_raw, drops every capability, and then only sends echo requests that the
// program asks for on standard input and reports the answers on standard output.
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
#include <thread>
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

// Spaces requests as ping spaces an ordinary user's; the clock starts at the first request.
void keepRate()
{
    static Clock::time_point next{};
    const auto now = Clock::now();
    if (now < next)
        std::this_thread::sleep_for(next - now);
    next = std::max(now, next) + std::chrono::microseconds(1000000 / IcmpHelperProtocol::MaxRequestsPerSecond);
}

IcmpHelperProtocol::Answer echo(int fd, quint16 identifier, quint16 sequence, const IcmpHelperProtocol::Request& r)
{
    keepRate();
    IcmpHelperProtocol::Answer a;
    a.id = r.id;
    a.status = IpStatus::TimedOut;
    const int ttl = r.ttl;
    setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    const QByteArray packet = IcmpPacket::echoRequest(identifier, sequence, r.payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = r.destination;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(std::max(r.timeoutMs, IcmpHelperProtocol::MinWaitMs));
    if (sendto(fd, packet.constData(), static_cast<size_t>(packet.size()), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to)
        < 0) {
        a.status = IcmpPacket::statusForSendError(errno);
        return a;
    }
    for (;;) {
        // Rounded up: a wait of less than a millisecond left must still wait, not return at once.
        const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (leftUs <= 0)
            return a;
        const auto left = (leftUs + 999) / 1000;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[1500];
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0)
            continue;
        const auto parsed = IcmpPacket::parseIpPacket(QByteArray(buf, static_cast<int>(n)));
        if (!parsed || !IcmpPacket::answers(*parsed, identifier, sequence, r.destination, true))
            continue;
        a.replied = true;
        a.status = IcmpPacket::statusFor(parsed->type, parsed->code);
        a.from = parsed->source;
        a.roundTripMs = static_cast<quint32>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        return a;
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
    quint16 sequence = 0;
    for (;;) {
        // One line, whatever bytes it holds (NUL included); a line past the limit is skipped whole.
        QByteArray line;
        bool tooLong = false;
        int c = 0;
        while ((c = std::getchar()) != EOF && c != '\n') {
            if (line.size() <= IcmpHelperProtocol::MaxLine)
                line.append(static_cast<char>(c));
            else
                tooLong = true;
        }
        if (c == EOF && line.isEmpty())
            break;
        if (tooLong || line.size() > IcmpHelperProtocol::MaxLine) {
            std::printf("- ERR line too long\n");
            continue;
        }
        QString why;
        const auto request = IcmpHelperProtocol::parseRequest(line, &why);
        if (!request) {
            std::printf("- ERR %s\n", why.toLatin1().constData());
            continue;
        }
        const auto answer = echo(fd, identifier, ++sequence, *request);
        std::fputs(IcmpHelperProtocol::answerLine(answer).constData(), stdout);
        if (c == EOF)
            break;
    }
    return 0;
}
