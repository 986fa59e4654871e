// Links between test namespaces that take time, for a kernel without netem: each link is a pair
// of TUN devices, one in each namespace, and this program carries the packets between them after
// a delay (and drops every n-th when asked). The kernels route and answer as on any link.
//
//   delay-link --delay-ms MS [--drop-every N] [--lifetime SECONDS] LEFTNS:LEFTDEV:RIGHTNS:RIGHTDEV[:MS] ...
//
// Every link adds MS to a round trip across it (half each way); a link's own MS, where given,
// stands for it instead. Once the devices are up it goes
// to the background and prints its process id; it ends when its lifetime is over or when a
// device goes (its namespace deleted).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <thread>
#include <vector>
#include <atomic>

namespace {
using Clock = std::chrono::steady_clock;

struct Packet {
    Clock::time_point due;
    std::vector<unsigned char> bytes;
};

struct Side {
    int fd = -1;
    int peer = -1;      // index of the side its packets go to
    int delayMs = -1;   // the link's round trip; -1: --delay-ms
};

int openTun(const std::string& ns, const std::string& dev)
{
    const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    int fd = -1;
    if (home >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0) {
        fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ifreq ifr{};
        ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strncpy(ifr.ifr_name, dev.c_str(), IFNAMSIZ - 1);
        if (fd >= 0 && ::ioctl(fd, TUNSETIFF, &ifr) < 0) {
            ::close(fd);
            fd = -1;
        }
        ::setns(home, CLONE_NEWNET);
    }
    if (there >= 0)
        ::close(there);
    if (home >= 0)
        ::close(home);
    return fd;
}

std::vector<std::string> split(const std::string& s, char c)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t next; (next = s.find(c, at)) != std::string::npos; at = next + 1)
        out.push_back(s.substr(at, next - at));
    out.push_back(s.substr(at));
    return out;
}

std::atomic<long> crossed{0};

// Carries what comes out of `from` into `to`, each packet after `from`'s link delay.
void carry(const Side& from, const Side& to, Clock::time_point end, int dropEvery)
{
    std::deque<Packet> waiting;
    std::vector<unsigned char> buf(65536);
    const auto oneWay = std::chrono::microseconds(from.delayMs * 500);
    while (Clock::now() < end) {
        const auto next = waiting.empty() ? end : waiting.front().due;
        pollfd fd{from.fd, POLLIN, 0};
        // To the microsecond: a link's delay holds within one.
        const auto waitUs = std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now()).count());
        const timespec wait{time_t(waitUs / 1000000), long(waitUs % 1000000) * 1000};
        if (::ppoll(&fd, 1, &wait, nullptr) < 0 && errno != EINTR)
            return;
        if (fd.revents & (POLLERR | POLLHUP | POLLNVAL))
            return;
        if (fd.revents & POLLIN)
            for (int n = 0; n < 256; ++n) {   // bounded: what is due goes out between
                const ssize_t got = ::read(from.fd, buf.data(), buf.size());
                if (got < 0 && (errno == EAGAIN || errno == EINTR))
                    break;
                if (got <= 0)
                    return;
                if (dropEvery > 0 && ++crossed % dropEvery == 0)
                    continue;
                waiting.push_back({Clock::now() + oneWay, std::vector<unsigned char>(buf.begin(), buf.begin() + got)});
            }
        const auto now = Clock::now();
        while (!waiting.empty() && waiting.front().due <= now) {
            // A full queue on the far side drops it, as a link would.
            if (::write(to.fd, waiting.front().bytes.data(), waiting.front().bytes.size()) < 0) {
                // dropped: nothing to do
            }
            waiting.pop_front();
        }
    }
}
}

int main(int argc, char* argv[])
{
    int delayMs = 0, dropEvery = 0, lifetime = 600;
    std::vector<Side> sides;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--delay-ms" && i + 1 < argc) {
            delayMs = std::atoi(argv[++i]);
        } else if (a == "--drop-every" && i + 1 < argc) {
            dropEvery = std::atoi(argv[++i]);
        } else if (a == "--lifetime" && i + 1 < argc) {
            lifetime = std::atoi(argv[++i]);
        } else {
            const auto parts = split(a, ':');
            if (parts.size() != 4 && parts.size() != 5) {
                std::fprintf(stderr,
                             "usage: delay-link --delay-ms MS [--drop-every N] [--lifetime S] "
                             "LEFTNS:LEFTDEV:RIGHTNS:RIGHTDEV[:MS] ...\n");
                return 2;
            }
            Side left, right;
            if (parts.size() == 5)
                left.delayMs = right.delayMs = std::atoi(parts[4].c_str());
            left.fd = openTun(parts[0], parts[1]);
            right.fd = openTun(parts[2], parts[3]);
            if (left.fd < 0 || right.fd < 0) {
                std::fprintf(stderr, "delay-link: cannot make the devices of %s: %s\n", a.c_str(),
                             std::strerror(errno));
                return 1;
            }
            left.peer = int(sides.size()) + 1;
            right.peer = int(sides.size());
            sides.push_back(left);
            sides.push_back(right);
        }
    }
    if (sides.empty() || delayMs < 0 || lifetime <= 0) {
        std::fprintf(stderr, "delay-link: give at least one link, a delay of 0 or more and a lifetime\n");
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child > 0) {
        std::printf("%d\n", int(child));
        return 0;
    }
    ::setsid();
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    for (Side& s : sides)
        if (s.delayMs < 0)
            s.delayMs = delayMs;
    const auto end = Clock::now() + std::chrono::seconds(lifetime);
    // One thread for each direction of each link: a burst one way waits for nothing else.
    std::vector<std::thread> carriers;
    for (size_t k = 0; k < sides.size(); ++k)
        carriers.emplace_back([&sides, k, end, dropEvery] {
            carry(sides[k], sides[size_t(sides[k].peer)], end, dropEvery);
            std::_Exit(0);   // a device went with its namespace, or the lifetime is over
        });
    for (std::thread& t : carriers)
        t.join();
    return 0;
}
