#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

class QTcpServer;

// Real peers for tests: simulated Quake 2 servers, a real HTTP server, test hosts in
// network namespaces. Everything they start stops when the object goes.
namespace Peers {

QString toolPath(const QString& name);   // a tool built beside the tests
bool isRoot();
// Lets events run until `condition` holds or `ms` pass; true when it held.
bool waitFor(const std::function<bool()>& condition, int ms);

class Process {
public:
    ~Process();
    // Starts and waits up to `ms` for a line of standard output that begins with `readyPrefix`.
    bool start(const QString& program, const QStringList& args, const QString& readyPrefix, int ms = 10000);
    QString readyLine() const { return m_ready; }
    QString output() const { return m_out; }
    void stop();

private:
    std::unique_ptr<QProcess> m_p;
    QString m_ready;
    QString m_out;
};

// python3's http.server on 127.0.0.1 serving `dir`, on a port of its own choice.
class HttpServer {
public:
    bool start(const QString& dir);
    int port() const { return m_port; }
    QString url(const QString& path) const;

private:
    Process m_process;
    int m_port = 0;
};

// An HTTP list server in this process that serves `lines` list lines, or lines without end when
// `lines` is 0, as fast as the reader takes them (the reader's pace holds it back).
class ListServer {
public:
    explicit ListServer(int lines = 0);
    ~ListServer();
    QString url() const;

private:
    std::unique_ptr<QTcpServer> m_server;
    int m_left;
    bool m_endless;
};

// q2sim with one --server description per entry.
class Q2SimServers {
public:
    bool start(const QStringList& servers, const QStringList& extra = {});

private:
    Process m_process;
};

// Client, N routers and server in namespaces; torn down when the object goes, also on failure.
// `hosts` more addresses spread over the depths behind 1..N routers; with `delayMs` each link
// adds that much to a round trip, and drops every `dropEvery`-th packet it carries when not 0.
class Topology {
public:
    ~Topology();
    bool up(const QString& name, int routers, int hosts = 0, int delayMs = 0, int dropEvery = 0);
    QString client, server;
    QStringList routers;
    QString server6;        // the server's IPv6 address, behind the same routers
    QStringList routers6;   // in order, as IPv6 names them
    struct Host {
        QString address;
        int hops = 0;   // the time-to-live it answers at first
    };
    QVector<Host> hosts;
    QString ns(const QString& node) const { return m_name + QLatin1Char('-') + node; }   // "c", "s", "r1"...

private:
    QString m_name;
};

// The server namespace of `t` answers no echo from its kernel.
bool ignoreEchoes(const Topology& t);
// q2sim in the server namespace of `t` with these arguments (its lifetime bounded).
bool startQ2SimOnServer(Process& sim, const Topology& t, const QStringList& args);

// The echo responder in the server namespace of `t`, whose kernel replies are turned off there:
// `delays` and `drops` as the tool takes them ("40,41,42", "4,6").
bool startEchoResponder(Process& responder, const Topology& t, const QString& delays, const QString& drops = QString());

// Moves this thread into a namespace until the object goes.
class InNamespace {
public:
    explicit InNamespace(const QString& name);
    ~InNamespace();
    bool ok() const { return m_ok; }

private:
    int m_home = -1;
    bool m_ok = false;
};

// Runs a command and returns its exit code (standard output into *out when given).
int run(const QString& program, const QStringList& args, QString* out = nullptr, int ms = 20000);
// The same inside the network namespace `ns` (ip netns exec): the command and its arguments.
int runIn(const QString& ns, const QStringList& command);
}

namespace Peers {
// A namespace with nothing but loopback: name look-ups there fail at once, sending nothing out.
class BareNamespace {
public:
    BareNamespace();
    ~BareNamespace();
    bool ok() const { return m_ok; }
    QString name() const { return m_name; }

private:
    QString m_name;
    bool m_ok = false;
};
}
