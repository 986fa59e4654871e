// Answers ICMP echo requests itself, after a chosen delay per request, or not at all for
// chosen requests. Run it in a namespace whose kernel replies are off
// (net.ipv4.icmp_echo_ignore_all=1), so the round-trip times are exactly its own.
//
//   echo-responder [--delays 40,41,42] [--drop 3,5] [--lifetime SECONDS]
//
// The n-th request (from 1) gets the n-th delay; past the list the last delay repeats.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Reads a comma-separated list and skips empty pieces: "40,,42" gives 40 and 42, and an empty text
// gives an empty list.
std::vector<int> numbers(const char* text)
{
    std::vector<int> out;
    std::string s(text);
    size_t at = 0;
    while (at <= s.size()) {
        const size_t comma = s.find(',', at);
        const std::string part = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!part.empty())
            out.push_back(std::atoi(part.c_str()));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return out;
}

// The Internet checksum: the bytes are summed as big-endian 16-bit words, an odd last byte counts
// as the high half of a word, and the complement of the sum is returned.
unsigned short checksum(const unsigned char* p, size_t n)
{
    unsigned long sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2)
        sum += (p[i] << 8) | p[i + 1];
    if (n % 2)
        sum += p[n - 1] << 8;
    // Carries are added back in until none is left, as one fold can make another: 0x1FFFF becomes
    // 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<unsigned short>(~sum);
}

// A reply ready to send. Its bytes begin at the ICMP header, because the kernel adds the IP header
// itself.
struct Pending {
    Clock::time_point due;
    sockaddr_in to;
    std::vector<unsigned char> icmp;
};
}

int main(int argc, char* argv[])
{
    std::vector<int> delays{0};
    std::set<int> drop;
    int lifetime = 120;
    // Options come in pairs with their value; an unknown pair or a lone last argument is passed
    // over.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--delays"))
            delays = numbers(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--drop"))
            for (int d : numbers(argv[i + 1]))
                drop.insert(d);
        else if (!std::strcmp(argv[i], "--lifetime"))
            lifetime = std::atoi(argv[i + 1]);
    }
    // The loop falls back on delays.back(), which needs at least one entry.
    if (delays.empty())
        delays.push_back(0);

    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0) {
        std::perror("echo-responder: raw socket");
        return 1;
    }
    std::printf("ready\n");
    // Into a pipe stdout is buffered, and whoever waits for the word would not see it without the
    // flush.
    std::fflush(stdout);

    const auto end = Clock::now() + std::chrono::seconds(lifetime);
    std::vector<Pending> pending;
    int seen = 0;
    while (Clock::now() < end) {
        // Sleeps until the earliest reply is due, but at most 100 ms, so the lifetime is checked
        // too. An overdue reply makes the wait 0.
        int waitMs = 100;
        const auto now = Clock::now();
        for (const Pending& p : pending) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - now).count();
            waitMs = std::max(0, std::min<int>(waitMs, static_cast<int>(left)));
        }
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, waitMs) > 0 && (pfd.revents & POLLIN)) {
            unsigned char buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            // The smallest IP header (20 bytes) and the ICMP header (8).
            if (n >= 28) {
                // The header length is given in 32-bit words: 5 means 20 bytes.
                const int ihl = (buf[0] & 0x0F) * 4;
                if (n >= ihl + 8 && buf[ihl] == 8) {
                    const auto received = Clock::now();
                    // Dropped requests count too: with 3 dropped, the fourth request still gets
                    // the fourth delay.
                    ++seen;
                    if (!drop.count(seen)) {
                        const int delay = seen <= static_cast<int>(delays.size()) ? delays[seen - 1] : delays.back();
                        Pending p;
                        p.due = received + std::chrono::milliseconds(delay);
                        p.to = from;
                        // Identifier, sequence number and payload are kept, since the sender
                        // matches the reply by them.
                        p.icmp.assign(buf + ihl, buf + n);
                        p.icmp[0] = 0;   // echo reply
                        // The checksum field has to be zero while the sum is made.
                        p.icmp[2] = p.icmp[3] = 0;
                        const unsigned short sum = checksum(p.icmp.data(), p.icmp.size());
                        p.icmp[2] = static_cast<unsigned char>(sum >> 8);
                        p.icmp[3] = static_cast<unsigned char>(sum & 0xFF);
                        pending.push_back(std::move(p));
                    }
                }
            }
        }
        const auto t = Clock::now();
        for (size_t k = 0; k < pending.size();) {
            if (pending[k].due <= t) {
                ::sendto(fd, pending[k].icmp.data(), pending[k].icmp.size(), 0,
                         reinterpret_cast<const sockaddr*>(&pending[k].to), sizeof pending[k].to);
                // The next entry moves into slot k, so k stays.
                pending.erase(pending.begin() + static_cast<long>(k));
            } else {
                ++k;
            }
        }
    }
    return 0;
}
