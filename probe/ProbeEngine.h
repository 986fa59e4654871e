#pragma once
#include "HostEchoes.h"
#include "ProbeResult.h"
#include "ProbeSettings.h"
#include "ReadRest.h"
#include "Retimes.h"
#include "QuerySockets.h"
#include "SendPace.h"
#include "ServerProbe.h"
#include "TargetPolicy.h"
#include "serverlist/ServerEndpoint.h"
#include "serverlist/ServerTarget.h"
#include <QObject>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <array>
#include <deque>
#include <memory>

class IcmpEcho;

// The concurrent probe: a Quake 2 "status" query to every server, with retries, and ICMP echoes
// beside it, over IPv4 and IPv6. Paced, not slotted: first queries go out in list order at the
// send rate, each retry when its own server's deadline comes, so a silent server costs its
// datagrams and holds nobody up. One socket per attempt number and family, one echo service,
// one timer. Nothing here waits.
class ProbeEngine : public QObject {
    Q_OBJECT
public:
    explicit ProbeEngine(QObject* parent = nullptr);
    ~ProbeEngine() override;

    void setSettings(const ProbeSettings& settings);
    const ProbeSettings& settings() const { return m_settings; }

    // Starts a refresh of these address texts (as the list or the favourites give them); a
    // refresh still running is stopped first. False, with the reason, when no UDP socket opens.
    // Where they came from decides where a name may go, once looked up (see setPolicy).
    bool start(const QStringList& addresses, QString* error = nullptr,
               TargetPolicy::Origin origin = TargetPolicy::Origin::Player);
    // The same, of servers their sources read already.
    bool start(const QVector<ServerTarget>& targets, QString* error = nullptr,
               TargetPolicy::Origin origin = TargetPolicy::Origin::Player);
    // More servers for the refresh under way (or a new one when none runs), queued after the rest.
    void add(const QStringList& addresses, TargetPolicy::Origin origin = TargetPolicy::Origin::Player);
    void add(const QVector<ServerTarget>& targets, TargetPolicy::Origin origin = TargetPolicy::Origin::Player);
    // Room for this many servers in the refresh under way (or the next).
    void reserve(int servers);
    // These results asked again, ahead of those still queued, on the same sockets; the others
    // keep theirs. A name of another result asks that one. `echoes` false: the status query
    // alone (the players and settings), its old echo times kept.
    void again(const QVector<int>& indices, bool echoes = true);
    // Stops at once: outstanding requests are dropped and nothing that comes late counts.
    void stop();

    // Whether status results are still to come. Echoes may still be out after (echoesPending).
    bool running() const { return m_running; }
    // Whether servers wait for their first query.
    bool sendingFirstQueries() const { return m_running && (m_next < m_results.size() || !m_again.empty()); }
    int total() const { return static_cast<int>(m_results.size()); }
    int finishedCount() const { return m_finished; }
    int answeredCount() const { return m_answered; }
    // Hosts whose echoes are still out, and servers whose game ping is being timed again.
    int echoesPending() const { return m_echoes.pending() + m_retimes.pending(); }
    const ProbeResult& result(int index) const { return m_results[index]; }
    // Whether echoes go out, and why not when they do not.
    bool echoAvailable() const;
    QString echoProblem() const { return m_echoProblem; }
    // The rules a looked-up name is held to (addresses are checked before they come here);
    // none: every name is taken.
    void setPolicy(TargetPolicy* policy) { m_policy = policy; }
    // Sends timed by the kernel's own stamp this refresh (the rest by the clock before the call).
    int sendsStamped() const { return m_sendsStamped; }
    // The pace first queries go out at now, in queries a second.
    int currentRate() const { return static_cast<int>(m_pace.rate()); }

signals:
    void serverFinished(int index);   // its status result is final
    void echoesIn(int index);         // its ICMP numbers or a better game ping came after its status result
    void progress(int finished, int total, int answered);
    void finished();         // every status result is in
    void echoesFinished();   // and every echo after them

private:
    struct Due {
        qint64 atNs;
        int index;
        quint32 round;
    };
    void appendResults(const QVector<ServerTarget>& targets, TargetPolicy::Origin origin);
    QHash<int, QString> m_names;        // results to look up, by the name the source gave
    QHash<int, QString> m_notServers;   // results that name no server, and why
    void pump();
    bool sendNext();
    void begin(int index);
    void lookedUp(int index, quint32 round, const IpAddress& ip, const QString& problem);
    void resolved(int index, const IpAddress& ip, bool sendNow = true);
    void finishBad(int index, const QString& why);
    void announce(int index);                           // a status result is final: counted, told
    void sendAttempt(int index, bool retime = false);   // retime: once more, for its round trip only
    void retimeDone(int index, bool better);
    void joinEchoes(int index);
    void postEchoes(int host);
    void takeEchoes(int index, int host);
    void hostEchoesDone(int host);
    void onSocketsReadable();
    int readSockets();   // the datagrams read, of queries and echoes; ReadBudget queries at most
    int onUdpReadable(int fd, int attempt, int most);   // the datagrams read
    // A status answer to this attempt of this result: true when it is the one awaited, now taken.
    bool takeAnswer(int index, int attempt, struct SocketMessage& m);
    bool openSockets(QString* error);
    void onEchoAnswer(quint16 sequence, bool replied, quint32 roundTripMs);
    void onTimer();
    void expire(qint64 now);
    void arm(qint64 now);
    void complete(int index, bool answered);
    void openEcho();
    void countAnswer(const ServerProbe& p, int attempt);
    void adjustRate(qint64 now);
    double echoRate() const;

    ProbeSettings m_settings;
    TargetPolicy* m_policy = nullptr;
    QVector<ProbeResult> m_results;
    std::vector<ServerProbe> m_probes;         // beside m_results
    QHash<ServerEndpoint, int> m_byEndpoint;   // to the result that asks it
    HostEchoes m_echoes;                       // this refresh's echo series, one an address
    int m_next = 0;                            // the next result never asked
    std::deque<int> m_again;                   // asked again: before m_next
    std::deque<int> m_ready;                   // retries due and looked-up names: before both
    std::deque<Due> m_due;                     // each query's deadline, in the order they come
    class ServerNameLookups* m_lookups = nullptr;
    QSet<int> m_withoutEchoes;   // asked again for their status only
    int m_finished = 0;
    int m_answered = 0;
    Retimes m_retimes;
    bool m_running = false;
    quint64 m_generation = 0;   // a look-up that returns after a stop or a new start is ignored

    // The pace: a token bucket for queries and one for echoes, at the rate SendPace adapts.
    SendPace m_pace;
    SendTokens m_tokens;

    QuerySockets m_sockets;
    int m_sendsStamped = 0;
    // The sends' stamps, and the servers whose host says no server listens (ended by the caller).
    void readErrorQueue(int fd, int attempt, std::vector<int>& refused);
    class QSocketNotifier* m_readable = nullptr;   // on the sockets' epoll set
    ReadRest m_rest;
    class QTimer* m_timer = nullptr;
    std::unique_ptr<IcmpEcho> m_echo;
    QString m_echoProblem;
};
