/*
 * Checks a password and a command, sends them as one datagram and joins the datagrams that come
 * back into one text. send() starts two timers; onReadable() restarts the shorter one for accepted
 * datagrams, and finish(), reached from a timer or from an answer that grows too large, ends the
 * exchange with one signal. m_busy is true from a successful send() until finish(); what arrives
 * outside that time is read and dropped.
 */
#include "RconClient.h"
#include "serverlist/ServerAddress.h"
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QByteArray Head = QByteArray(4, '\xFF');
const QByteArray PrintHead = QByteArray(4, '\xFF') + "print\n";

// request() turns the text into Latin-1 bytes, which have no place for a character above 0xFF.
bool latin1Only(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}
}

RconClient::RconClient(const ServerEndpoint& server, QObject* parent)
    : QObject(parent),
      m_server(server),
      m_wait(new QTimer(this)),
      m_total(new QTimer(this))
{
    m_wait->setSingleShot(true);
    connect(m_wait, &QTimer::timeout, this, &RconClient::finish);
    m_total->setSingleShot(true);
    // send() starts this timer and no datagram restarts it, so the limit counts from the send.
    m_total->setInterval(MaxAnswerMs);
    connect(m_total, &QTimer::timeout, this, &RconClient::finish);
}

RconClient::~RconClient()
{
    // The notifier has no parent, so it is deleted here, and before the descriptor it watches is
    // closed.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

QString RconClient::passwordProblem(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral("Give the server's remote console password (its rcon_password).");
    // request() parts password and command by a space: password "a b" with "status" would go out
    // as "rcon a b status", with "b" at the head of the command.
    for (const QChar c : password)
        if (c.isSpace() || c == QLatin1Char('"') || c.category() == QChar::Other_Control)
            return QStringLiteral("The server reads the password as one word: it cannot hold spaces or '\"'.");
    if (!latin1Only(password))
        return QStringLiteral("The game's text has no such letters: the password must be plain Latin-1.");
    return QString();
}

QString RconClient::commandProblem(const QString& command)
{
    if (command.trimmed().isEmpty())
        return QStringLiteral("Type a command for the server's console.");
    if (command.size() > 1000)
        return QStringLiteral("The command is too long: the server takes about 1,000 characters.");
    // This looks at the untrimmed text, so a line feed at the end is refused too, although
    // request() would trim it.
    for (const QChar c : command)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The command holds a control character.");
    if (!latin1Only(command))
        return QStringLiteral("The game's text has no such letters: the command must be plain Latin-1.");
    return QString();
}

QByteArray RconClient::request(const QString& password, const QString& command)
{
    return Head + "rcon " + password.toLatin1() + ' ' + command.trimmed().toLatin1();
}

std::optional<QString> RconClient::answerText(const QByteArray& datagram)
{
    // A datagram with the head alone gives an empty text, not nullopt, and so still counts as an
    // answer.
    if (!datagram.startsWith(PrintHead))
        return std::nullopt;
    // Plain text: the game's coloured letters (the high bit set) as their plain ones, no controls.
    QString out;
    const QByteArrayView body = QByteArrayView(datagram).sliced(PrintHead.size());
    out.reserve(body.size());
    for (const char ch : body) {
        // 0xC1 becomes 0x41, an "A"; 0x8A becomes 10, a line feed, and stays; 0xFF becomes 127 and
        // is left out.
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(ch) & 0x7F);
        if (c == '\n' || c == '\t' || (c >= 32 && c < 127))
            out.append(QLatin1Char(static_cast<char>(c)));
    }
    return out;
}

// `problem` must not be null: refusals write through it unchecked.
bool RconClient::send(const QString& password, const QString& command, QString* problem)
{
    if (m_busy) {
        *problem = QStringLiteral("The last command's answer is still coming.");
        return false;
    }
    if (QString p = passwordProblem(password); !p.isEmpty()) {
        *problem = p;
        return false;
    }
    if (QString p = commandProblem(command); !p.isEmpty()) {
        *problem = p;
        return false;
    }
    if (!ServerAddress::isUnicastTarget(m_server)) {
        *problem = QStringLiteral("%1 is no server's address.").arg(m_server.toString());
        return false;
    }
    // The socket is opened by the first send and kept for later ones.
    if (m_fd < 0) {
        m_fd = ::socket(m_server.address.family(), SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        socklen_t length = 0;
        const sockaddr_storage to = m_server.address.socketAddress(m_server.port, &length);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), length) != 0) {
            *problem = QStringLiteral("No socket to the server: ") + QString::fromLocal8Bit(strerror(errno));
            if (m_fd >= 0)
                ::close(m_fd);
            // Back to -1, so that the next send() tries again from the start.
            m_fd = -1;
            return false;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, &RconClient::onReadable);
    }
    // What an earlier command's late answer left is not this one's (a flood is not drained forever).
    char drop[2048];
    for (int k = 0; k < 256 && ::recv(m_fd, drop, sizeof drop, 0) > 0; ++k) { }
    const QByteArray datagram = request(password, command);
    if (::send(m_fd, datagram.constData(), size_t(datagram.size()), 0) < 0) {
        *problem = QStringLiteral("The command could not be sent: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // Reset only once the datagram has left: a failed send leaves m_busy false, and the caller may
    // try again.
    m_text.clear();
    m_bytes = 0;
    m_any = false;
    m_busy = true;
    m_wait->start(AnswerWaitMs);
    m_total->start();
    return true;
}

void RconClient::onReadable()
{
    char buffer[65536];
    for (int k = 0; k < 64; ++k) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0)
            break;   // nothing more now, or an error the next send reports (a refused port)
        // Unwanted datagrams are still taken off the socket, or the notifier would keep firing for
        // them.
        if (!m_busy)
            continue;
        const auto text = answerText(QByteArray(buffer, n));
        if (!text)
            continue;
        m_any = true;
        // m_bytes counts the characters kept, not the bytes received. m_any is already set, so
        // finish() reports the text so far as an answer.
        if (m_bytes + text->size() > MaxAnswerBytes) {
            finish();   // more than a console says: the answer ends here, the rest is dropped
            return;
        }
        m_bytes += text->size();
        m_text += *text;
        // The first accepted datagram swaps the 3 s wait for the short one: with datagrams at 50
        // and 200 ms, the answer ends at 500 ms.
        m_wait->start(QuietMs);
    }
}

void RconClient::finish()
{
    // Keeps it to one signal per command, whichever end comes first.
    if (!m_busy)
        return;
    m_wait->stop();
    m_total->stop();
    // Cleared before the signals, so busy() is already false in their handlers.
    m_busy = false;
    if (!m_any) {
        emit failed(QStringLiteral("No answer from %1 in %2 s: the server may not take remote commands, or it "
                                   "is down.")
                        .arg(m_server.toString())
                        .arg(AnswerWaitMs / 1000));
        return;
    }
    emit answered(m_text);
}
