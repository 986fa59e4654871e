/*
 * Carries one connection at a time, a TCP stream or a UDP exchange with one peer, and reports
 * events through signals. Connect drops what was open, checks the target and starts the socket its
 * kind asks for; incoming data, errors and silence then reach the on... handlers, which emit
 * DataArrived, Closed or SocketError. Stream data is read in bounded pieces and, in line mode, cut
 * into lines. A receiver may close the socket during a signal, so the code tracks its call depth
 * and compares socket pointers before going on.
 */
#include "DsSocket.h"
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {
// Error numbers as the program shows them, after the socket library's well-known numbers.
int errorNumber(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10065;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    // Keeps unlisted errors apart from each other: Qt's -1 for an unknown error gives 10099, and
    // its 9 gives 10109.
    default: return 10000 + static_cast<int>(e) + 100;
    }
}
}

DsSocket::DsSocket(Kind kind, QObject* parent)
    : QObject(parent),
      m_kind(kind)
{
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &DsSocket::onIdle);
}

DsSocket::~DsSocket() { closeSocket(); }

namespace {
// Freed at once where possible: a deferred delete cannot run until the handler that waits in a
// nested loop returns, and a refresh makes one socket per exchange.
void dispose(QAbstractSocket* socket, bool insideItsSignal)
{
    socket->abort();
    if (insideItsSignal)
        socket->deleteLater();   // it is still emitting: deleting it now would pull the floor away
    else
        delete socket;
}

// Marks that a handler of the socket's signals is on the stack. It is a count and not a flag
// because a handler waiting in a nested event loop can let another run: when the inner one ends, 2
// falls to 1 and the socket still counts as in use.
struct InSocketCall {
    explicit InSocketCall(int& depth)
        : d(depth)
    {
        ++d;
    }
    ~InSocketCall() { --d; }
    int& d;
};
}

void DsSocket::closeSocket()
{
    m_idle.stop();
    if (m_tcp) {
        // Cut off before dispose(), whose abort() can itself emit disconnected and would lead back
        // into onStreamReadable.
        m_tcp->disconnect(this);
        dispose(m_tcp, m_inSocketCall > 0);
        m_tcp = nullptr;
    }
    if (m_udp) {
        m_udp->disconnect(this);
        dispose(m_udp, m_inSocketCall > 0);
        m_udp = nullptr;
    }
    m_peerClosed = false;
    m_continueQueued = false;
    m_lineBuffer.clear();
    m_skipToLineEnd = false;
    // A caller that wants another state, such as ConnectFailed, must set it after this call.
    m_state = Idle;
}

void DsSocket::setActionCode(Action action)
{
    if (action == Action::Close) {
        closeSocket();
    } else if (action == Action::ResolveHost) {
        // Blocks the caller, as the look-up action is meant to.
        const QHostInfo info = QHostInfo::fromName(RemoteHost);
        // The first IPv4 address wins. When the look-up yields none, RemoteAddress keeps its
        // former value.
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                RemoteAddress = a.toString();
                return;
            }
        }
    }
}

std::optional<DsSocket::Error> DsSocket::Connect()
{
    closeSocket();
    // Cleared here and not in closeSocket, so the mark of a shortened line outlasts the
    // connection.
    m_lineCut = false;
    return m_kind == Kind::Stream ? connectStream() : connectDatagram();
}

std::optional<DsSocket::Error> DsSocket::connectStream()
{
    // Either a name or a literal address will do; when both are set, the name is used.
    if (RemoteHost.isEmpty() && QHostAddress(RemoteAddress).isNull())
        return Error{11001, QStringLiteral("No host to connect to")};
    if (RemotePort <= 0 || RemotePort > 65535)
        return Error{10049, QStringLiteral("Invalid port")};
    m_tcp = new QTcpSocket(this);
    m_tcp->setReadBufferSize(ReadBufferSize);
    connect(m_tcp, &QTcpSocket::connected, this, [this] {
        InSocketCall in(m_inSocketCall);
        // Set before the signals, as SendData writes to a stream only in the Open state and a
        // receiver may send at once.
        m_state = Open;
        if (m_idleLimitMs > 0)
            m_idle.start(m_idleLimitMs);
        emit Connected();
        emit ReadyToSend();
    });
    connect(m_tcp, &QTcpSocket::readyRead, this, &DsSocket::onStreamReadable);
    connect(m_tcp, &QTcpSocket::disconnected, this, [this] {
        InSocketCall in(m_inSocketCall);
        // The peer can close while received bytes still wait in the buffer, so Closed is not
        // emitted here: onStreamReadable reads on and finishes once nothing is left.
        m_peerClosed = true;
        onStreamReadable();
    });
    connect(m_tcp, &QTcpSocket::errorOccurred, this, &DsSocket::onError);
    m_state = Connecting;
    // The limit covers the connection attempt too, then starts afresh on opening and with each
    // piece received. A limit of 0 turns it off.
    if (m_idleLimitMs > 0)
        m_idle.start(m_idleLimitMs);
    if (!RemoteHost.isEmpty())
        m_tcp->connectToHost(RemoteHost, static_cast<quint16>(RemotePort), QIODevice::ReadWrite,
                             QAbstractSocket::IPv4Protocol);
    else
        m_tcp->connectToHost(QHostAddress(RemoteAddress), static_cast<quint16>(RemotePort));
    return std::nullopt;
}

std::optional<DsSocket::Error> DsSocket::connectDatagram()
{
    const QHostAddress peer(RemoteAddress);
    if (peer.isNull() || peer.protocol() != QAbstractSocket::IPv4Protocol)
        return Error{10049, QStringLiteral("Invalid address")};
    if (RemotePort < 0 || RemotePort > 65535)
        return Error{10049, QStringLiteral("Invalid port")};
    m_udp = new QUdpSocket(this);
    // No proxy look-up for a game query: it costs a round through the system's proxy settings per socket.
    m_udp->setProxy(QNetworkProxy::NoProxy);
    if (!m_udp->bind(QHostAddress::AnyIPv4, 0)) {
        // Copied before closeSocket destroys the socket that holds the error.
        const Error e{errorNumber(m_udp->error()), m_udp->errorString()};
        closeSocket();
        return e;
    }
    // A connected datagram socket: the kernel passes on only this peer's datagrams.
    m_udp->connectToHost(peer, static_cast<quint16>(RemotePort));
    connect(m_udp, &QUdpSocket::readyRead, this, &DsSocket::onDatagramReadable);
    connect(m_udp, &QUdpSocket::errorOccurred, this, &DsSocket::onError);
    m_state = Open;
    // Queued, so that Connect returns before ReadyToSend is emitted. If the socket was closed in
    // between, the comparison fails and nothing is emitted.
    QMetaObject::invokeMethod(
        this,
        [this, sock = m_udp] {
            if (m_udp == sock)
                emit ReadyToSend();
        },
        Qt::QueuedConnection);
    return std::nullopt;
}

void DsSocket::SendData(const QString& text)
{
    // One byte per character, matching fromLatin1 on arrival, so bytes from 128 to 255 keep their
    // values both ways.
    const QByteArray bytes = text.toLatin1();
    if (m_tcp && m_state == Open) {
        m_tcp->write(bytes);
    } else if (m_udp) {
        m_udp->write(bytes);
    }
}

void DsSocket::finishPeerClose()
{
    if (!m_lineBuffer.isEmpty()) {
        // The peer closed in the middle of a line: the part that came is a line too.
        const QByteArray rest = m_lineBuffer;
        m_lineBuffer.clear();
        deliverLine(rest);
    }
    closeSocket();
    emit Closed();
}

void DsSocket::onStreamReadable()
{
    if (!m_tcp)
        return;
    InSocketCall in(m_inSocketCall);
    // Remembered to notice, after each signal, that a receiver has closed or replaced the socket.
    QTcpSocket* const sock = m_tcp;
    const QByteArray data = m_tcp->read(ReadChunk);
    // readyRead is not repeated for bytes already buffered, so the remainder needs a pass of its
    // own; the flag keeps it to one waiting pass.
    if (m_tcp->bytesAvailable() > 0 && !m_continueQueued) {
        // The rest in a later pass, after the events waiting meanwhile.
        m_continueQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this, sock] {
                if (m_tcp != sock)
                    return;   // closed meanwhile
                m_continueQueued = false;
                onStreamReadable();
            },
            Qt::QueuedConnection);
    }
    if (data.isEmpty()) {
        if (m_peerClosed && m_tcp->bytesAvailable() == 0)
            finishPeerClose();
        return;
    }
    if (m_idleLimitMs > 0)
        m_idle.start(m_idleLimitMs);
    if (!LineMode) {
        emit DataArrived(QString::fromLatin1(data));
        if (m_peerClosed && m_tcp == sock && m_tcp->bytesAvailable() == 0)
            finishPeerClose();
        return;
    }
    const char eol = static_cast<char>(EndOfLineChar);
    qsizetype from = 0;
    // With a line feed as the end character, "ab\ncd" delivers "ab" and leaves "cd" in
    // m_lineBuffer until its own end arrives. The end character is not delivered.
    while (from < data.size()) {
        const qsizetype at = data.indexOf(eol, from);
        const qsizetype end = at < 0 ? data.size() : at;
        if (!m_skipToLineEnd) {
            // If the limit were 10 with 8 bytes held, a piece of 5 would add 2 and drop 3. A line
            // of exactly 10 passes uncut.
            const qsizetype room = MaxLineLength - m_lineBuffer.size();
            const qsizetype take = std::min(end - from, room);
            m_lineBuffer.append(data.constData() + from, take);
            if (take < end - from) {
                m_skipToLineEnd = true;   // memory stays bounded: the rest of this line is dropped
                m_lineCut = true;
            }
        }
        if (at < 0)
            break;
        // Copied and cleared before delivery, since a receiver may close the socket or let further
        // data in.
        const QByteArray line = m_lineBuffer;
        m_lineBuffer.clear();
        m_skipToLineEnd = false;
        from = at + 1;
        deliverLine(line);
        if (m_tcp != sock)
            return;   // a handler closed the socket
    }
    if (m_peerClosed && m_tcp == sock && m_tcp->bytesAvailable() == 0)
        finishPeerClose();
}

void DsSocket::deliverLine(const QByteArray& line) { emit DataArrived(QString::fromLatin1(line)); }

void DsSocket::onDatagramReadable()
{
    InSocketCall in(m_inSocketCall);
    QUdpSocket* sock = m_udp;
    // The pointer is compared before each use because a receiver may have closed the socket. It
    // can still be read then, as the raised depth makes dispose() defer the delete.
    while (sock && m_udp == sock && sock->hasPendingDatagrams()) {
        const QNetworkDatagram d = sock->receiveDatagram();
        if (!d.isValid())
            break;
        emit DataArrived(QString::fromLatin1(d.data()));
    }
}

void DsSocket::onError()
{
    InSocketCall in(m_inSocketCall);
    QAbstractSocket* sock = m_tcp ? static_cast<QAbstractSocket*>(m_tcp) : m_udp;
    if (!sock)
        return;
    const QAbstractSocket::SocketError e = sock->error();
    if (m_kind == Kind::Stream && e == QAbstractSocket::RemoteHostClosedError)
        return;   // the disconnected signal reports it as Closed
    if (m_kind == Kind::Datagram && e == QAbstractSocket::ConnectionRefusedError)
        return;   // the peer's port is closed: no reply, as from a silent server
    // Number and text are taken first, because closeSocket gives the socket up.
    const Error err{errorNumber(e), sock->errorString()};
    const bool wasConnecting = m_state == Connecting;
    if (m_kind == Kind::Stream) {
        closeSocket();
        // Only streams are closed on an error; a datagram socket stays open and merely reports it.
        m_state = wasConnecting ? ConnectFailed : Idle;
    }
    emit SocketError(err.number, err.description);
}

// Runs when a stream has been silent for the whole limit, whether connecting or open. Datagram
// sockets never start this timer.
void DsSocket::onIdle()
{
    if (!m_tcp)
        return;
    const bool wasConnecting = m_state == Connecting;
    closeSocket();
    m_state = wasConnecting ? ConnectFailed : Idle;
    emit SocketError(10060, QStringLiteral("Connection timed out: nothing received"));
}
