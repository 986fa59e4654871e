/*
 * Starts outside programs, sets up network namespaces through them, and serves a list over HTTP
 * from within the test process. Programs that keep running go through Process::start, which waits
 * for a line announcing that they are ready; commands that end by themselves go through run, which
 * returns their exit code. The helpers near the end combine these with "ip netns exec" to place a
 * command on a topology's server node. They need a Topology whose up() has run, because ns()
 * builds node names from the name stored there.
 */
#include "Peers.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace Peers {

QString toolPath(const QString& name) { return QStringLiteral(ZENTROVA_BIN_DIR "/tools/") + name; }

bool isRoot() { return ::geteuid() == 0; }

// The condition is tested before the deadline, so one that already holds gives true even with `ms`
// at 0. Events run on the calling thread, so slots and timers can fire inside this call.
bool waitFor(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // processEvents returns at once when nothing is pending, so the 1 ms sleep after it keeps
        // the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ::usleep(1000);
    }
    return true;
}

Process::~Process() { stop(); }

// Asks the program to end, and kills it if it is still there after 3 seconds. The reset makes a
// second call do nothing, while readyLine() and output() keep their text.
void Process::stop()
{
    if (m_p && m_p->state() != QProcess::NotRunning) {
        m_p->terminate();
        if (!m_p->waitForFinished(3000)) {
            m_p->kill();
            m_p->waitForFinished(3000);
        }
    }
    m_p.reset();
}

// Collects each line read into m_out until one has the prefix. On false the process may still be
// running; it stays owned here until stop() or the destructor ends it.
bool Process::start(const QString& program, const QStringList& args, const QString& readyPrefix, int ms)
{
    m_p = std::make_unique<QProcess>();
    m_p->setProcessChannelMode(QProcess::SeparateChannels);
    m_p->start(program, args);
    if (!m_p->waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // canReadLine comes first because a line may already be buffered, and waitForReadyRead
        // reports only new data. Waiting in slices of 100 ms lets the deadline and the process
        // state be looked at again.
        if (m_p->canReadLine() || m_p->waitForReadyRead(100)) {
            while (m_p->canReadLine()) {
                const QString line = QString::fromLocal8Bit(m_p->readLine()).trimmed();
                m_out += line + QLatin1Char('\n');
                if (line.startsWith(readyPrefix)) {
                    m_ready = line;
                    return true;
                }
            }
        }
        // A program that ends without its ready line fails here at once instead of using up the
        // whole of `ms`.
        if (m_p->state() == QProcess::NotRunning)
            break;
    }
    qWarning("%s did not get ready: %s %s", qPrintable(program), qPrintable(m_out),
             qPrintable(QString::fromLocal8Bit(m_p->readAllStandardError())));
    return false;
}

bool HttpServer::start(const QString& dir)
{
    // "-u" turns off Python's output buffering, so the "Serving HTTP" line reaches the pipe at
    // once; port 0 lets the system choose a free port, which that line then names.
    if (!m_process.start(QStringLiteral("python3"),
                         {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                          QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), dir,
                          QStringLiteral("0")},
                         QStringLiteral("Serving HTTP")))
        return false;
    static const QRegularExpression port(QStringLiteral("port (\\d+)"));
    m_port = port.match(m_process.readyLine()).captured(1).toInt();
    return m_port > 0;
}

QString HttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

bool Q2SimServers::start(const QStringList& servers, const QStringList& extra)
{
    QStringList args = extra;
    // Two entries a and b become "--server a --server b", after whatever `extra` holds.
    for (const QString& s : servers)
        args << QStringLiteral("--server") << s;
    args << QStringLiteral("--lifetime") << QStringLiteral("300");
    return m_process.start(toolPath(QStringLiteral("q2sim")), args, QStringLiteral("ready"));
}

// Returns -1 when the program cannot start, crashes or outlasts `ms`. After a time-out or a failed
// start `out` is left as it was.
int run(const QString& program, const QStringList& args, QString* out, int ms)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

Topology::~Topology()
{
    // The name is empty unless up() was called, and then there is nothing to take down.
    if (!m_name.isEmpty())
        run(toolPath(QStringLiteral("netns-topology")), {QStringLiteral("down"), m_name});
}

bool Topology::up(const QString& name, int routerCount, int hostCount, int delayMs, int dropEvery)
{
    // Stored before the tool runs, so the destructor also takes down a topology that came up only
    // in part.
    m_name = name;
    // Clears what an earlier run may have left under this name; the result is ignored because
    // there may be nothing to remove.
    run(toolPath(QStringLiteral("netns-topology")), {QStringLiteral("down"), name});
    QString out;
    if (run(toolPath(QStringLiteral("netns-topology")),
            {QStringLiteral("up"), name, QString::number(routerCount), QString::number(hostCount),
             QString::number(delayMs), QString::number(dropEvery)},
            &out)
        != 0)
        return false;
    // The client and server must be named, but the router and host lists may be empty, hence \S*
    // for them.
    static const QRegularExpression re(QStringLiteral("client=(\\S+) server=(\\S+) routers=(\\S*) hosts=(\\S*)"));
    const auto m = re.match(out);
    if (!m.hasMatch())
        return false;
    client = m.captured(1);
    server = m.captured(2);
    routers = m.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
    hosts.clear();
    for (const QString& h : m.captured(4).split(QLatin1Char(','), Qt::SkipEmptyParts))
        hosts.append({h.section(QLatin1Char('@'), 0, 0), h.section(QLatin1Char('@'), 1).toInt()});
    // The IPv6 part is optional: without a match both captures are empty and up() can still
    // succeed.
    static const QRegularExpression re6(QStringLiteral("server6=(\\S+) routers6=(\\S*)"));
    const auto m6 = re6.match(out);
    server6 = m6.captured(1);
    routers6 = m6.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return int(hosts.size()) == hostCount;
}

InNamespace::InNamespace(const QString& name)
{
    // This descriptor stays open for the object's whole life, since the destructor needs it to
    // move the thread back.
    m_home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(qPrintable(QStringLiteral("/run/netns/") + name), O_RDONLY | O_CLOEXEC);
    // setns moves only the calling thread, so the object has to be destroyed on the thread that
    // created it.
    if (m_home >= 0 && target >= 0)
        m_ok = ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        ::close(target);
}

InNamespace::~InNamespace()
{
    if (m_ok)
        ::setns(m_home, CLONE_NEWNET);
    if (m_home >= 0)
        ::close(m_home);
}

}

namespace Peers {
// The process id in the name keeps test programs running at the same time apart; a leftover of the
// same name is deleted first.
BareNamespace::BareNamespace()
    : m_name(QStringLiteral("ztbare%1").arg(::getpid()))
{
    run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), m_name});
    m_ok = run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), m_name}) == 0
        && run(QStringLiteral("ip"),
               {QStringLiteral("-n"), m_name, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                QStringLiteral("up")})
            == 0;
}

BareNamespace::~BareNamespace() { run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), m_name}); }
}

namespace Peers {

ListServer::ListServer(int lines)
    : m_server(std::make_unique<QTcpServer>()),
      m_left(lines),
      m_endless(lines == 0)
{
    m_server->listen(QHostAddress::LocalHost);
    QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] {
        QTcpSocket* s = m_server->nextPendingConnection();
        auto more = [this, s] {
            // Runs again whenever bytes have been written, but adds more only while less than 64
            // KiB is queued. A full batch is 4096 lines of 16 bytes, exactly 65536, so a slow
            // reader keeps the queue short even when the list is endless.
            if (s->state() != QAbstractSocket::ConnectedState || s->bytesToWrite() >= 65536)
                return;
            if (!m_endless && m_left <= 0) {
                // disconnectFromHost sends what is still queued before it closes, so the last
                // lines are not cut off.
                s->disconnectFromHost();
                return;
            }
            // With 10000 lines the batches are 4096, 4096 and 1808.
            const int n = m_endless ? 4096 : std::min(m_left, 4096);
            s->write(QByteArray("127.0.0.1:27910\n").repeated(n));
            m_left -= n;
        };
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, more] {
            if (s->readAll().contains("\r\n\r\n")) {
                s->write("HTTP/1.0 200 OK\r\n\r\n");
                more();
            }
        });
        QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
    });
}

// Defined here because the header only declares QTcpServer, and unique_ptr needs the complete type
// to delete it.
ListServer::~ListServer() = default;

QString ListServer::url() const { return QStringLiteral("http://127.0.0.1:%1/list.txt").arg(m_server->serverPort()); }

}

namespace Peers {

int runIn(const QString& ns, const QStringList& command)
{
    return run(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns} + command);
}

bool ignoreEchoes(const Topology& t)
{
    return runIn(t.ns(QStringLiteral("s")),
                 {QStringLiteral("sysctl"), QStringLiteral("-qw"), QStringLiteral("net.ipv4.icmp_echo_ignore_all=1")})
        == 0;
}

bool startQ2SimOnServer(Process& sim, const Topology& t, const QStringList& args)
{
    return sim.start(QStringLiteral("ip"),
                     QStringList{QStringLiteral("netns"), QStringLiteral("exec"), t.ns(QStringLiteral("s")),
                                 toolPath(QStringLiteral("q2sim"))}
                         + args + QStringList{QStringLiteral("--lifetime"), QStringLiteral("60")},
                     QStringLiteral("ready"));
}

// The kernel's own replies are turned off before the responder starts; otherwise both would answer
// the same echo. An empty `drops` leaves the --drop option out.
bool startEchoResponder(Process& responder, const Topology& t, const QString& delays, const QString& drops)
{
    const QString srv = t.ns(QStringLiteral("s"));
    if (!ignoreEchoes(t))
        return false;
    QStringList args{QStringLiteral("netns"),
                     QStringLiteral("exec"),
                     srv,
                     toolPath(QStringLiteral("echo-responder")),
                     QStringLiteral("--delays"),
                     delays,
                     QStringLiteral("--lifetime"),
                     QStringLiteral("60")};
    if (!drops.isEmpty())
        args << QStringLiteral("--drop") << drops;
    return responder.start(QStringLiteral("ip"), args, QStringLiteral("ready"));
}

}
