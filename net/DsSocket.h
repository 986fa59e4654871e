#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

class QAbstractSocket;
class QTcpSocket;
class QUdpSocket;

// The socket control every TCP and UDP exchange of the program goes through. Its events
// arrive on the user-interface thread while a handler lets pending events run.
// Texts are single-byte: each byte is one character.
class DsSocket : public QObject {
    Q_OBJECT
public:
    enum class Kind { Stream, Datagram };
    enum State { Idle = 1, Connecting = 3, Open = 4, ConnectFailed = 5 };

    struct Error {
        int number = 0;
        QString description;
    };

    explicit DsSocket(Kind kind, QObject* parent = nullptr);
    ~DsSocket() override;

    QString RemoteHost;
    int RemotePort = 0;
    QString RemoteAddress = QStringLiteral("0.0.0.0");
    bool LineMode = false;
    int EndOfLineChar = 10;

    void SendData(const QString& text);
    // The socket control's actions, by their numbers.
    enum class Action { Close = 1, ResolveHost = 6 };
    // Close: ends the connection. ResolveHost: looks RemoteHost up, blocking, into RemoteAddress.
    void setActionCode(Action action);
    int SocketState() const { return m_state; }
    // Opens the connection (stream) or fixes the peer (datagram).
    std::optional<Error> Connect();

    // A stream that receives nothing for this long ends with a time-out error.
    void setIdleLimit(int ms) { m_idleLimitMs = ms; }
    int idleLimit() const { return m_idleLimitMs; }
    // Longest line kept in line mode; the rest of a longer line is dropped.
    static constexpr int MaxLineLength = 64 * 1024;
    // Read from a stream per pass of the event loop, so other events (Cancel) always get through;
    // and what the socket buffers, so a fast peer waits on the network instead of filling memory.
    static constexpr int ReadChunk = 4096;
    static constexpr int ReadBufferSize = 64 * 1024;
    bool lineWasCut() const { return m_lineCut; }

    static constexpr int DefaultIdleLimitMs = 30000;

signals:
    void Connected();
    void DataArrived(const QString& data);
    void ReadyToSend();
    void Closed();
    void SocketError(int number, const QString& description);

private:
    void closeSocket();
    std::optional<Error> connectStream();
    std::optional<Error> connectDatagram();
    void onStreamReadable();
    void onDatagramReadable();
    void onError();
    void onIdle();
    void deliverLine(const QByteArray& line);

    Kind m_kind;
    int m_state = Idle;
    QTcpSocket* m_tcp = nullptr;
    QUdpSocket* m_udp = nullptr;
    void finishPeerClose();
    QByteArray m_lineBuffer;
    bool m_peerClosed = false;   // the peer closed; Closed comes once all it sent is delivered
    bool m_continueQueued = false;
    int m_inSocketCall = 0;   // inside a handler of the socket's own signals
    bool m_skipToLineEnd = false;
    bool m_lineCut = false;
    QTimer m_idle;
    int m_idleLimitMs = DefaultIdleLimitMs;
};
