// Simulated Quake 2 servers on loopback, for tests, the demo and the benchmarks.
#include "Q2Sim.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

// Runs in stages, and each stage must succeed before the next begins. The options become SimConfig
// values, the --count servers open together through one Q2SimGroup, the --server ones each open
// through their own Q2Sim, then the masters open and the heartbeats begin. A bad argument ends the
// program with 2 and a failed start with 1, both with a message on stderr. What is started has app
// as its parent and lives until the event loop ends.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Simulated Quake 2 servers. --server \"ADDR:PORT;key=value;...\" (keys: protocol, name, map, max, "
        "players=N, player=SCORE PING \"NAME\", delay=MS, silent, drop=SHARE, game=FOLDER, fault=nolf|empty|big|garbage|lf|burst|othersource|otheraddress, burst=N, password=P, "
        "spectator_password=P, rcon_password=P); "
        "--count N --first ADDR starts N plain servers on consecutive addresses."));
    p.addHelpOption();
    p.addOption({QStringLiteral("server"), QStringLiteral("one server"), QStringLiteral("line")});
    p.addOption(
        {QStringLiteral("count"), QStringLiteral("number of plain servers"), QStringLiteral("n"), QStringLiteral("0")});
    p.addOption({QStringLiteral("first"), QStringLiteral("first address for --count"), QStringLiteral("addr"),
                 QStringLiteral("127.0.1.1")});
    p.addOption(
        {QStringLiteral("port"), QStringLiteral("port for --count"), QStringLiteral("port"), QStringLiteral("27910")});
    p.addOption({QStringLiteral("options"), QStringLiteral("extra ;key=value options for --count servers"),
                 QStringLiteral("opts")});
    p.addOption({QStringLiteral("silent-every"), QStringLiteral("every Nth --count server answers nothing"),
                 QStringLiteral("n"), QStringLiteral("0")});
    p.addOption(
        {QStringLiteral("master"), QStringLiteral("runs a master server on ADDR:PORT"), QStringLiteral("addr")});
    p.addOption({QStringLiteral("master-file"),
                 QStringLiteral("runs a master server on ADDR:PORT that names the servers listed in FILE "
                                "(one ADDR:PORT a line)"),
                 QStringLiteral("addr=file")});
    p.addOption({QStringLiteral("master-per-datagram"), QStringLiteral("servers per master reply datagram"),
                 QStringLiteral("n"), QStringLiteral("100")});
    p.addOption({QStringLiteral("heartbeat"), QStringLiteral("every server sends heartbeats to ADDR:PORT"),
                 QStringLiteral("addr")});
    p.addOption({QStringLiteral("heartbeat-seconds"), QStringLiteral("seconds between heartbeats"), QStringLiteral("s"),
                 QStringLiteral("300")});
    p.addOption({QStringLiteral("lifetime"), QStringLiteral("seconds before it stops by itself"), QStringLiteral("s"),
                 QStringLiteral("600")});
    p.process(app);

    QList<SimConfig> configs;
    QString error;
    // The lines are parsed before any socket is opened, so a mistake in the last --server stops
    // the run with nothing started.
    for (const QString& line : p.values(QStringLiteral("server"))) {
        SimConfig c;
        if (!parseServerLine(line, c, &error)) {
            std::fprintf(stderr, "q2sim: %s\n", qPrintable(error));
            return 2;
        }
        configs << c;
    }
    const int count = p.value(QStringLiteral("count")).toInt();
    const int silentEvery = p.value(QStringLiteral("silent-every")).toInt();
    // Null when --count is 0, negative or not a number (toInt gives 0 for that). The loop below
    // then makes no pass, so group->add is never reached through the null pointer; later uses test
    // it.
    auto* group = count > 0 ? new Q2SimGroup(static_cast<quint16>(p.value(QStringLiteral("port")).toUInt()), &app)
                            : nullptr;
    const quint32 first = QHostAddress(p.value(QStringLiteral("first"))).toIPv4Address();
    for (int k = 0; k < count; ++k) {
        SimConfig c;
        const QString line = QHostAddress(first + static_cast<quint32>(k)).toString() + QLatin1Char(':')
            + p.value(QStringLiteral("port")) + QStringLiteral(";name=Sim %1;players=%2").arg(k + 1).arg(k % 9)
            + (p.isSet(QStringLiteral("options")) ? QLatin1Char(';') + p.value(QStringLiteral("options")) : QString())
            + (silentEvery > 0 && (k + 1) % silentEvery == 0 ? QStringLiteral(";silent") : QString());
        if (!parseServerLine(line, c, &error)) {
            std::fprintf(stderr, "q2sim: %s\n", qPrintable(error));
            return 2;
        }
        group->add(c);
    }
    // Started once, after the last add.
    if (group && !group->start(&error)) {
        std::fprintf(stderr, "q2sim: port %s: %s\n", qPrintable(p.value(QStringLiteral("port"))), qPrintable(error));
        return 1;
    }
    QList<Q2Sim*> sims;
    for (const SimConfig& c : configs) {
        auto* s = new Q2Sim(c, &app);
        if (!s->start(&error)) {
            std::fprintf(stderr, "q2sim: %s:%u: %s\n", qPrintable(c.address.toString()), c.port, qPrintable(error));
            return 1;
        }
        sims << s;
    }
    // Splits at the last colon and falls back to port 27900 when there is none. QHostAddress
    // parses numeric addresses and looks nothing up, so a host name gives a null address and
    // false.
    auto hostPort = [](const QString& text, QHostAddress& address, quint16& port) {
        const int colon = text.lastIndexOf(QLatin1Char(':'));
        address = QHostAddress(colon < 0 ? text : text.left(colon));
        port = static_cast<quint16>(colon < 0 ? 27900 : text.mid(colon + 1).toUInt());
        return !address.isNull();
    };
    int masters = 0;
    for (const QString& m : p.values(QStringLiteral("master"))) {
        QHostAddress a;
        quint16 port = 0;
        if (!hostPort(m, a, port)) {
            std::fprintf(stderr, "q2sim: bad master address %s\n", qPrintable(m));
            return 2;
        }
        auto* master = new Q2Master(a, port, p.value(QStringLiteral("master-per-datagram")).toInt(), &app);
        if (!master->start(&error)) {
            std::fprintf(stderr, "q2sim: master %s: %s\n", qPrintable(m), qPrintable(error));
            return 1;
        }
        ++masters;
    }
    for (const QString& given : p.values(QStringLiteral("master-file"))) {
        // The first '=' separates address from file, so the file name may itself contain '='.
        // Without one, eq is -1 and the test below fails before the file is opened.
        const qsizetype eq = given.indexOf(QLatin1Char('='));
        QHostAddress a;
        quint16 port = 0;
        QFile file(given.mid(eq + 1));
        if (eq < 0 || !hostPort(given.left(eq), a, port) || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "q2sim: bad master file %s\n", qPrintable(given));
            return 2;
        }
        QList<QPair<quint32, quint16>> named;
        // Trimming takes off the '\r' of files with CRLF line ends. Blank lines and lines whose
        // address does not parse are passed over without a message.
        for (const QByteArray& line : file.readAll().split('\n')) {
            QHostAddress server;
            quint16 serverPort = 0;
            if (!line.trimmed().isEmpty() && hostPort(QString::fromLatin1(line.trimmed()), server, serverPort))
                named.append({server.toIPv4Address(), serverPort});
        }
        auto* master = new Q2Master(a, port, p.value(QStringLiteral("master-per-datagram")).toInt(), &app);
        // Handed over before start, so the list is complete when the master opens its socket.
        master->name(named);
        if (!master->start(&error)) {
            std::fprintf(stderr, "q2sim: master %s: %s\n", qPrintable(given), qPrintable(error));
            return 1;
        }
        ++masters;
    }
    Heartbeat heartbeat;
    // At least one second: 0, a negative number or text that is no number becomes 1.
    heartbeat.seconds = std::max(1, p.value(QStringLiteral("heartbeat-seconds")).toInt());
    for (const QString& h : p.values(QStringLiteral("heartbeat"))) {
        QHostAddress a;
        quint16 port = 0;
        if (!hostPort(h, a, port)) {
            std::fprintf(stderr, "q2sim: bad heartbeat address %s\n", qPrintable(h));
            return 2;
        }
        heartbeat.masters.append({a, port});
    }
    // Comes after the masters have started, so a --heartbeat that points at a --master of this
    // same run finds its socket already open for the first heartbeat.
    if (!heartbeat.masters.isEmpty()) {
        if (group)
            group->startHeartbeats(heartbeat);
        for (Q2Sim* s : sims)
            s->startHeartbeats(heartbeat);
    }
    // Seconds to milliseconds: the default 600 becomes 600000. The time counts from here, and a
    // run that nobody stops ends by itself with exit code 0.
    QTimer::singleShot(p.value(QStringLiteral("lifetime")).toInt() * 1000, &app, &QCoreApplication::quit);
    // Tells a waiting script that the sockets are open. Two --server, --count 10 and one --master
    // print "ready 13"; silent servers count too. The flush is needed because stdout is buffered
    // in blocks when it goes to a pipe, and the line would otherwise stay in the buffer while the
    // event loop runs.
    std::printf("ready %d\n", static_cast<int>(sims.size()) + count + masters);
    std::fflush(stdout);
    return app.exec();
}
