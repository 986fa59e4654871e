#pragma once
#include "net/IpAddress.h"
#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

// One router or the server on the way, as the echo with that time-to-live found it.
struct HopStep {
    IpAddress address;   // none: nothing answered this time-to-live
    int roundTripMs = -1;
    bool operator==(const HopStep&) const = default;
};

struct HopResult {
    enum class State { Queued, Counting, Counted, NoAnswer, Unreachable };
    IpAddress ip;
    State state = State::Queued;
    int hops = -1;            // the smallest time-to-live the server itself answered
    QVector<HopStep> route;   // index ttl - 1; the last step is the server once counted
    QString problem;          // why a server has no count, in words
    int sent = 0;             // echo requests sent for this server
    qint64 countedMs = 0;     // when it was counted (ms since the epoch); 0: not known
};

struct HopSettings {
    int maxHops = 30;           // the farthest time-to-live tried, 1 to 64
    int firstWave = 16;         // time-to-live values sent together first; the rest only when needed
    int attempts = 4;           // for the step below the server, 1 to 10: a wrong count costs more
    int timeoutMs = 1000;       // per request
    int serversInFlight = 16;   // servers counted at once, 1 to 64
    HopSettings clamped() const;
};

class IcmpEcho;

// Hop counts for many servers at once. Every time-to-live of a server's wave goes out together;
// the count is the smallest time-to-live the server answers itself. Routers' time-exceeded
// answers fill in the route and prove the step below the server, so a count usually ends after
// one round trip; a silent router only costs retries of the step just below the server. Answers
// from routers are never needed for the count, which keeps it right behind routers that limit
// their ICMP rate. Event-driven: one ICMP socket, one timer, nothing waits.
class HopEngine : public QObject {
    Q_OBJECT
public:
    explicit HopEngine(QObject* parent = nullptr);
    ~HopEngine() override;

    void setSettings(const HopSettings& settings) { m_settings = settings.clamped(); }
    const HopSettings& settings() const { return m_settings; }

    // Counts these servers (each once; IPv6 by its hop limit). False, with the reason, when no
    // way of sending pings works for this user.
    bool start(const QVector<IpAddress>& servers, QString* error = nullptr);
    void stop();

    bool running() const { return m_running; }
    int total() const { return int(m_results.size()); }
    int finishedCount() const { return m_finished; }
    const HopResult& result(int index) const { return m_results[index]; }
    // How the echoes go out (for the status line and tests); Kind::None before a start.
    int echoKind() const;

signals:
    void serverFinished(int index);
    void progress(int finished, int total);
    void finished();

private:
    struct Slot;
    void fill();
    void sendWave(Slot& slot, int from, int to);
    void send(Slot& slot, int ttl, qint64 giveUpNs = 0);
    void onAnswer(quint16 sequence, const IpAddress& from, quint32 status, quint32 roundTripMs);
    void onTimer();
    void advance(Slot& slot);
    void finish(Slot& slot, HopResult::State state, const QString& problem = {});
    void arm();

    HopSettings m_settings;
    QVector<HopResult> m_results;
    std::vector<std::unique_ptr<Slot>> m_slots;
    struct Outstanding {
        Slot* slot = nullptr;
        int ttl = 0;
        qint64 deadlineNs = 0;
    };
    QHash<quint16, Outstanding> m_outstanding;
    struct Held {
        Slot* slot = nullptr;
        int ttl = 0;
        qint64 giveUpNs = 0;   // still refused then: taken as lost
    };
    QVector<Held> m_heldBack;   // requests the full send queue refused: sent as it drains
    int m_next = 0;
    int m_finished = 0;
    bool m_running = false;
    std::unique_ptr<IcmpEcho> m_echo;
    class QTimer* m_timer;
};
