#pragma once
#include "StatusReply.h"
#include "serverlist/ServerEndpoint.h"
#include <QObject>
#include <QHash>
#include <QSet>
#include <QSharedData>
#include <QStringList>
#include <QVector>
#include <array>
#include <memory>

// One probed server of a concurrent refresh.
struct ProbeResult {
    // Duplicate: a name that turned out to be a server the refresh already asks (sameAs).
    enum class State { Queued, Probing, Answered, Down, BadAddress, Duplicate };
    QString addressText;   // as listed
    IpAddress ip;          // none until known
    quint16 port = 0;
    ServerEndpoint endpoint() const { return {ip, port}; }
    State state = State::Queued;
    int sameAs = -1;       // a Duplicate's result index
    qint64 resultMs = 0;   // when the result came (ms since the epoch)
    bool stale = false;    // kept from an earlier refresh: its source could not be asked this time

    int gamePingMs = -1;   // round trip of the first answered query attempt
    int icmpMs = -1;       // mean of the answered echoes; -1: none answered, or no echo way
    int jitterMs = -1;     // spread of the answered echo times
    int sent = 0;          // query attempts and echoes sent
    int queryAttempts = 0;
    int lost = 0;   // of those, not answered in time

    // The texts beside the numbers, shared by copies and absent until there are some: most rows
    // of a refresh from masters never answer, and the engine, the table and the last refresh's
    // rows each keep a copy.
    struct Texts : QSharedData {
        StatusReply::Summary summary;
        StatusReply::Parsed reply;
        QString problem;   // why a BadAddress row has no server behind it, in words
    };
    const StatusReply::Summary& summary() const { return texts_().summary; }
    const StatusReply::Parsed& reply() const { return texts_().reply; }
    const QString& problem() const { return texts_().problem; }
    Texts& texts();   // for whoever fills them in
    void shareTexts(const ProbeResult& from) { m_texts = from.m_texts; }

    double loss() const { return sent > 0 ? double(lost) / sent : 0.0; }
    QString address() const;   // "a.b.c.d:port" or "[IPv6]:port", or the listed text while it is not known

private:
    const Texts& texts_() const;
    QSharedDataPointer<Texts> m_texts;
};

struct ProbeSettings {
    static constexpr int MaxAttempts = 10;
    int maxInFlight = 32;         // 1 to 256
    int attempts = 3;             // query attempts, 1 to 10
    int attemptSpacingMs = 500;   // between attempts, and the wait after the last
    int echoRequests = 3;         // 0: no echo
    int echoTimeoutMs = 1000;
    ProbeSettings clamped() const;
    // From the settings file's [probe] group, clamped; what is missing or no number keeps its default.
    static ProbeSettings read(const class QSettings& s);
    void write(class QSettings& s) const;
};

class IcmpEcho;

// The concurrent probe: a Quake 2 "status" query to every server, with retries, and ICMP echoes
// beside it, over IPv4 and IPv6. Event-driven: one UDP socket per address family for all queries,
// one echo service for all echoes, one timer for every deadline; up to maxInFlight servers at once in list order.
// Nothing here waits.
class ProbeEngine : public QObject {
    Q_OBJECT
public:
    explicit ProbeEngine(QObject* parent = nullptr);
    ~ProbeEngine() override;

    void setSettings(const ProbeSettings& settings) { m_settings = settings.clamped(); }
    const ProbeSettings& settings() const { return m_settings; }

    // Starts a refresh of these address texts (as the list or the favourites give them); a
    // refresh still running is stopped first. False, with the reason, when no UDP socket opens.
    bool start(const QStringList& addresses, QString* error = nullptr);
    // More servers for the refresh under way (or a new one when none runs), queued after the rest.
    void add(const QStringList& addresses);
    // These results asked again, ahead of those still queued, on the same sockets; the others
    // keep theirs. A name of another result asks that one. `echoes` false: the status query
    // alone (the players and settings), its old echo times kept.
    void again(const QVector<int>& indices, bool echoes = true);
    // Stops at once: outstanding requests are dropped and nothing that comes late counts.
    void stop();

    bool running() const { return m_running; }
    int total() const { return static_cast<int>(m_results.size()); }
    int finishedCount() const { return m_finished; }
    int answeredCount() const { return m_answered; }
    const ProbeResult& result(int index) const { return m_results[index]; }
    // Whether echoes go out, and why not when they do not.
    bool echoAvailable() const;
    QString echoProblem() const { return m_echoProblem; }

signals:
    void serverFinished(int index);   // its result is final
    void progress(int finished, int total, int answered);
    void finished();

private:
    struct Slot;
    struct HostEcho;
    void takeEchoes(Slot& slot, const HostEcho& host);
    void hostEchoesDone(HostEcho& host);
    void fill();
    void begin(int index);
    void resolved(int index, const IpAddress& ip);
    void finishBad(int index, const QString& why);
    void announce(int index);   // a result is final: counted, told
    void sendAttempt(Slot& slot);
    void sendEchoes(Slot& slot);
    void onUdpReadable(int fd, int attempt);
    bool openSockets(QString* error);
    void onEchoAnswer(quint16 sequence, bool replied, quint32 roundTripMs);
    void onTimer();
    void arm();
    void complete(Slot& slot);
    void openEcho();

    ProbeSettings m_settings;
    QVector<ProbeResult> m_results;
    std::vector<std::unique_ptr<Slot>> m_slots;                 // servers being probed
    QMultiHash<ServerEndpoint, Slot*> m_byPeer;                 // of a query in flight
    QHash<quint16, HostEcho*> m_byEcho;                         // echo sequence
    QHash<IpAddress, std::shared_ptr<HostEcho>> m_hostEchoes;   // by address, for this refresh
    QHash<ServerEndpoint, int> m_byEndpoint;                    // to the result that asks it
    int m_next = 0;
    QVector<int> m_again;        // asked again: before m_next
    QSet<int> m_withoutEchoes;   // of those, the ones asked for their status only
    int m_finished = 0;
    int m_answered = 0;
    int m_queriesInFlight = 0;
    bool m_running = false;
    quint64 m_generation = 0;   // a look-up that returns after a stop or a new start is ignored
    // One socket per attempt number and family: an answer comes to the port its query left
    // from, so it is timed from its own attempt's send, however late it comes.
    std::array<int, ProbeSettings::MaxAttempts> m_fd;    // IPv4
    std::array<int, ProbeSettings::MaxAttempts> m_fd6;   // IPv6; closed on a system without it
    class QTimer* m_timer = nullptr;
    std::unique_ptr<IcmpEcho> m_echo;
    QString m_echoProblem;
};
