#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

struct ProgramState;
class DsSocket;
class IntervalTimer;

// The Quake 2 out-of-band query: datagrams, the query socket's handlers, one exchange,
// the version probing and the decoding of an info reply.
namespace Q2Query {

constexpr int StatusStage = 99;

// The datagram a stage sends; empty for a stage that sends nothing.
QByteArray datagram(int stage);
// The game version text for the stage at which the probing stopped (1 to 5).
QString versionText(int stage);

struct Summary {
    QString name;
    QString map;
    QString players;
};
Summary decodeSummary(const QString& replyText);
// The summary text before it is split into fields (CleanText of what follows the first line feed).
QString summaryText(const QString& replyText);

// Wires a query socket to the program's shared query values: ReadyToSend sends the datagram
// of QueryStage, DataArrived stores ReplyText and Text2, SocketError goes to `onError` (the main
// window shows it in the "Socket 2!" box; without it, errors are not told).
class Channel : public QObject {
public:
    using ErrorHandler = std::function<void(int number, const QString& description)>;
    Channel(ProgramState& state, DsSocket& socket, ErrorHandler onError = {});
    DsSocket& socket() { return m_socket; }

private:
    ProgramState& m_state;
    DsSocket& m_socket;
};

// One exchange; true when a reply came within the wait. `timer` ticks the seconds into
// `seconds` (the program's SecondsCount unless a window counts its own, as the launcher does).
bool exchange(ProgramState& state, DsSocket& socket, IntervalTimer& timer, const QString& dottedAddress, int port,
              int stage, int waitLimitSeconds = 2, qint32* seconds = nullptr);
// Probes "info 31" to "info 34" as long as the server says "wrong version"; the stage it stopped at.
int probeVersion(ProgramState& state, DsSocket& socket, IntervalTimer& timer, const QString& dottedAddress, int port);
}
