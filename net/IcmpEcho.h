#pragma once
#include "EchoService.h"
#include <QHash>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// ICMP echo on Linux. Prefers the unprivileged datagram socket (allowed when the user's group
// is in net.ipv4.ping_group_range) and falls back to a raw socket (root or CAP_NET_RAW).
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
        EchoReply reply;
    };
    void startAsync(std::function<void(const Answer&)> handler);
    // One request; its sequence, or nothing when the send failed at once (the status in `failed`;
    // IpStatus::NoResources while the socket's send queue is full).
    std::optional<quint16> post(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs,
                                quint32* failed = nullptr);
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
    void openSocket();
    bool startHelper();
    EchoReply sendThroughHelper(qint32 destination, const QByteArray& payload, quint8 ttl, int timeoutMs);
    bool drain(quint16 sequence, qint32 destination, EchoReply& reply);
    bool readOne(bool errorQueue, quint16 sequence, qint32 destination, EchoReply& reply);
    void readPosted();
    bool readPostedOne(bool errorQueue);
    void readHelperAnswers();

    struct Posted {
        qint32 destination = 0;
        qint64 sentNs = 0;
        int timeoutMs = 0;
    };
    QHash<quint16, Posted> m_posted;
    std::function<void(const Answer&)> m_asyncHandler;

    int m_fd = -1;
    Kind m_kind = Kind::None;
    Kind m_works = Kind::None;   // the way that worked first: later opens go straight to it
    Refusals m_refusals;
    int m_socketsTried = 0;
    int m_foreignRead = 0;
    qint64 m_sentNs = 0;   // real-time clock at the last send, as the kernel stamps replies
    Kind m_preferred = Kind::None;
    quint16 m_identifier = 0;
    quint16 m_sequence = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<class QProcess> m_helper;   // kept running between requests
    quint32 m_helperId = 0;
};
