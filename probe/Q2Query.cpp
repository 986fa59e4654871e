/*
 * Runs a query as a blocking exchange over a socket whose handlers work by signals. The two sides
 * meet in ProgramState: exchange sets QueryStage and connects, Channel's handlers send that
 * stage's datagram and store the answer in ReplyText, and exchange waits for that text. A Channel
 * must therefore be attached to the socket before exchange is called.
 */
#include "Q2Query.h"
#include "state/ProgramState.h"
#include "state/IntervalTimer.h"
#include "state/Wait.h"
#include "net/DsSocket.h"
#include "net/ZentrovaMod.h"

namespace Q2Query {

QByteArray datagram(int stage)
{
    QByteArray command;
    switch (stage) {
    case 1: command = "info 31"; break;
    case 2: command = "info 32"; break;
    case 3: command = "info 33"; break;
    case 4: command = "info 34"; break;
    case StatusStage: command = "status"; break;
    default: return {};
    }
    return QByteArray(4, '\xFF') + command;
}

QString versionText(int stage)
{
    switch (stage) {
    case 1: return QStringLiteral("3.14");
    case 2: return QStringLiteral("3.15");
    case 3: return QStringLiteral("3.17");
    case 4: return QStringLiteral("3.19");
    case 5: return QStringLiteral("3.20");
    default: return QString();
    }
}

QString summaryText(const QString& replyText)
{
    // Both failures come back as ordinary text, so decodeSummary splits these messages like a real
    // reply.
    if (replyText.isEmpty())
        return QStringLiteral("No data returned");
    const int p = replyText.indexOf(QLatin1Char('\n'));
    if (p < 0)
        return QStringLiteral("Malformed data returned");
    return ZentrovaMod::CleanText(replyText.mid(p + 1));
}

Summary decodeSummary(const QString& replyText)
{
    const QString s = summaryText(replyText);
    return {ZentrovaMod::ListField(s, 1), ZentrovaMod::ListField(s, 2), ZentrovaMod::ListField(s, 3)};
}

// The socket is the parent and deletes this object, so it must be created with new, and the state
// must outlive the socket.
Channel::Channel(ProgramState& state, DsSocket& socket, ErrorHandler onError)
    : QObject(&socket),
      m_state(state),
      m_socket(socket)
{
    connect(&socket, &DsSocket::ReadyToSend, this, [this] {
        const QByteArray d = datagram(m_state.QueryStage);
        // Latin-1 maps each 0xFF prefix byte to one character; UTF-8 decoding would not keep them.
        if (!d.isEmpty())
            m_socket.SendData(QString::fromLatin1(d));
    });
    connect(&socket, &DsSocket::DataArrived, this, [this](const QString& text) {
        m_state.ReplyText = text;
        m_state.Text2 = text;
    });
    if (onError)
        connect(&socket, &DsSocket::SocketError, this, std::move(onError));
}

bool exchange(ProgramState& state, DsSocket& socket, IntervalTimer& timer, const QString& dottedAddress, int port,
              int stage, int waitLimitSeconds, qint32* seconds)
{
    qint32& counter = seconds ? *seconds : state.SecondsCount;
    if (socket.SocketState() != DsSocket::Idle)
        socket.setActionCode(DsSocket::Action::Close);
    socket.RemoteHost.clear();
    socket.RemoteAddress = dottedAddress;
    socket.RemotePort = port;
    // Stage and cleared reply must precede Connect: the send handler reads the stage, and an old
    // reply would end the wait at once.
    state.QueryStage = stage;
    state.ReplyText.clear();
    counter = 0;
    state.QueryBusy = true;
    socket.Connect();   // a bad address or port sends nothing; the wait then runs out
    timer.setInterval(1000);
    Wait::waitWhile([&] { return state.ReplyText.isEmpty() && counter < waitLimitSeconds; });
    timer.setInterval(0);
    state.QueryBusy = false;
    return !state.ReplyText.isEmpty();
}

// "wrong version" to stages 1 to 4 leads to stage 5, which has no datagram: its wait runs out with
// an empty reply and 5 is returned. Silence at stage 1 returns 1, so ReplyText tells whether
// anything answered.
int probeVersion(ProgramState& state, DsSocket& socket, IntervalTimer& timer, const QString& dottedAddress, int port)
{
    int stage = 0;
    do {
        ++stage;
        exchange(state, socket, timer, dottedAddress, port, stage);
    } while (state.ReplyText.contains(QLatin1String("wrong version")) && stage <= 4 && !Wait::closing());
    state.QueryStage = 1;
    return stage;
}

}
