#pragma once
#include "EchoService.h"
#include "IpAddress.h"
#include <QHash>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// ICMP echo on Linux, over IPv4 and IPv6 (ICMPv6). Prefers the unprivileged datagram socket
// (allowed when the user's group is in net.ipv4.ping_group_range, which rules both families) and
// falls back to a raw socket (root or CAP_NET_RAW), then to the privileged helper.
class IcmpEcho : public EchoService {
public:
    enum class Kind { None, Datagram, Raw, Helper };

    IcmpEcho();
    ~IcmpEcho() override;
    void open() override;
    EchoReply send(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs) override;
    void close() override;

    Kind kind() const { return m_kind; }
    // How many ICMP sockets this service tried to open, and how many messages it read that
    // were not answers to its own requests.
    int socketsTried() const { return m_socketsTried; }
    int foreignRead() const { return m_foreignRead; }
    // Many requests at once, for the concurrent probe: after startAsync, answers go to the
    // handler as they are read, matched by sequence; the caller keeps the time-outs and forgets
    // a request whose time is up. send() is not used on a service in this mode.
    struct Answer {
        quint16 sequence = 0;
        EchoReply reply;   // reply.address only for IPv4
        IpAddress from;    // who answered, in either family
    };
    void startAsync(std::function<void(const Answer&)> handler);
    // In that mode, the sockets may rest after each read the notifier starts (`rested` is told):
    // answers carry the kernel's arrival time, so the owner reads what came meanwhile in one go
    // (readPending, the datagrams read) and calls listen() once a read finds nothing.
    void restAfterReads(std::function<void()> rested) { m_rested = std::move(rested); }
    int readPending();
    void listen();
    void hold();   // the notifiers off until listen()
    // One request; its sequence, or nothing when the send failed at once (the status in `failed`;
    // IpStatus::NoResources while the socket's send queue is full).
    std::optional<quint16> post(const IpAddress& destination, const QByteArray& payload, quint8 ttl, int timeoutMs,
                                quint32* failed = nullptr);
    std::optional<quint16> post(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs,
                                quint32* failed = nullptr);
    // Whether echoes to IPv6 addresses go out (the system may have no IPv6, or the helper none).
    bool hasV6() const;
    void forget(quint16 sequence) { m_posted.remove(sequence); }
    void forgetAll() { m_posted.clear(); }

    // Forces one kind, for tests that must exercise a given path; Kind::None means "choose".
    void setPreferredKind(Kind kind) { m_preferred = kind; }

    // Why each way of sending pings failed, for the notice.
    struct Refusals {
        int datagramErrno = 0;
        int rawErrno = 0;
        QString helperPath;              // empty: no helper installed where the program looks
        QString helperWhy;               // why the helper could not be used
        bool helperLacksRight = false;   // installed, but without cap_net_raw
    };
    // Called once per process the first time no way of sending pings works, with the text to show.
    static void setUnavailableHandler(std::function<void(const QString&)> handler);
    static QString unavailableText(const Refusals& why);
    // The one command (run as root) that lets this user ping, for a notice of one line.
    static QString mendCommand(const Refusals& why);
    QString mendCommand() const { return mendCommand(m_refusals); }
    // Where the privileged helper is; by default beside the program or in ../libexec/tarvenix.
    static void setHelperPath(const QString& path);
    static QString helperPath();

private:
    // One socket per address family; the same kind for both.
    struct Channel {
        int fd = -1;
        int family = 0;
        int ttl = -1;   // the socket's hop limit now: set only when a request asks for another
        std::unique_ptr<QSocketNotifier> notifier;
    };
    struct Posted {
        IpAddress destination;
        qint64 sentNs = 0;
        int timeoutMs = 0;
    };
    enum class Read { Nothing, Foreign, Ours };

    int openChannel(Channel& c, int family, Kind kind);
    void openSocket();
    bool startHelper();
    std::optional<quint16> postThroughHelper(quint16 sequence, const IpAddress& destination, const QByteArray& payload,
                                             quint8 ttl, int timeoutMs, quint32* failed);
    // The one reader of answers: a message of the channel's queue (or its error queue), matched
    // to a posted request. Ours: `answer` is filled in and the request taken into `posted`.
    Read readOne(Channel& c, bool errorQueue, Answer& answer, Posted& posted);
    Read readHelperLine(Answer& answer, Posted& posted);
    // Everything the sockets (or the helper) hold now, each answer of ours handed to `take`.
    int drainAll(const std::function<void(const Answer&, const Posted&)>& take);   // datagrams read
    int readPosted();                                                              // datagrams read
    Channel& channelFor(const IpAddress& destination) { return destination.isV6() ? m_v6 : m_v4; }

    QHash<quint16, Posted> m_posted;
    std::function<void(const Answer&)> m_asyncHandler;
    std::function<void()> m_rested;

    Channel m_v4;
    Channel m_v6;
    Kind m_kind = Kind::None;
    Kind m_works = Kind::None;   // the way that worked first: later opens go straight to it
    Refusals m_refusals;
    int m_socketsTried = 0;
    int m_foreignRead = 0;
    Kind m_preferred = Kind::None;
    quint16 m_identifier = 0;
    quint16 m_sequence = 0;
    std::unique_ptr<class QProcess> m_helper;   // kept running between requests
};
