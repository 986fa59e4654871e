// "zentrova --query" as a user runs it: the program itself, with no display at all, against
// simulated servers and a list over HTTP.
#include "support/Files.h"
#include "support/Peers.h"
#include "net/IpAddress.h"
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

namespace {
// What one run of the program left behind. A status of -1 is no exit code a Unix program can
// return, so it marks a run that never started, ran out of time or crashed, and it fails a
// comparison with any expected status.
struct Run {
    int status = -1;
    QString out, err;
};

// The program with these arguments in `dir`; inside the network namespace `ns` when given.
Run zentrova(const QStringList& args, const QString& dir, const QString& ns = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind: a program that opened a window would fail here.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // `dir` is both the configuration home and the working directory, so a test prepares a run by
    // writing files into it, such as tarvenix/browser.ini. The settings and cache of whoever runs
    // the tests stay out of the result.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir + QStringLiteral("/cache"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    const QString program = QStringLiteral(ZENTROVA_BIN_DIR "/app/zentrova");
    // With `ns` the command becomes `ip netns exec <ns> <program> <args>`. There ip replaces
    // itself with the program, so the exit status, the output and a kill belong to the program and
    // not to a wrapper. Entering a namespace this way needs root, which the callers check first.
    if (ns.isEmpty())
        p.start(program, args);
    else
        p.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, program} + args);
    Run r;
    // False after 30 s, and also at once when the program could not be started. Both return the
    // untouched Run: status -1 and no text, even if something had been printed. The second wait
    // lets the killed process be reaped before `p` is destroyed.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(2000);
        return r;
    }
    // exitCode() means something just after a normal exit, so a crash is turned into -1 here.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
}

// Each test starts the built program through zentrova() and judges it by exit status, standard
// output and standard error. Qt Test calls initTestCase() first, which sets up the simulated
// servers, the lists and the web server that most tests share through m_dir and m_web. The two
// tests about a stranger's list and a mute name service build network namespaces of their own
// instead, and skip without root.
class TestQuery : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared after m_dir, as m_web is, and so destroyed before it: the web server is gone before
    // the directory it serves is removed.
    Peers::Q2SimServers m_sims;
    Peers::HttpServer m_web;

    // Gives the address of a file in m_dir as m_web serves it, so it is of use once initTestCase()
    // has started m_web.
    QString list(const char* name) const { return m_web.url(QStringLiteral("/") + QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_sims.start({QStringLiteral("127.0.0.71:27910;name=Alpha, the \"first\";players=2"),
                              QStringLiteral("127.0.0.72:27910;name=Bravo;map=q2dm3;delay=30"),
                              QStringLiteral("127.0.0.73:27910;name=Join locked;password=a;delay=10"),
                              QStringLiteral("127.0.0.74:27910;name=Spectate locked;spectator_password=b;delay=20"),
                              QStringLiteral("127.0.0.75:27910;name=Both;password=a;spectator_password=b;delay=40"),
                              QStringLiteral("127.0.0.79:27910;silent")}));
        writeFile(m_dir.filePath(QStringLiteral("locks.txt")),
                  "127.0.0.71:27910\n127.0.0.73:27910\n127.0.0.74:27910\n127.0.0.75:27910\n127.0.0.79:27910\n");
        writeFile(m_dir.filePath(QStringLiteral("servers.txt")),
                  "127.0.0.71:27910\n127.0.0.72:27910\n127.0.0.79:27910\n");
        writeFile(m_dir.filePath(QStringLiteral("refused.txt")), "127.0.0.78:27910\n");   // nothing listens there
        writeFile(m_dir.filePath(QStringLiteral("dead.txt")), "127.0.0.79:27910\n");
        writeFile(m_dir.filePath(QStringLiteral("empty.txt")), "");
        writeFile(m_dir.filePath(QStringLiteral("Zentrova.fav")), "127.0.0.71\r\nAlpha\r\n");
        QVERIFY(m_web.start(m_dir.path()));
        // QSettings writes its file when `s` is destroyed at the end of this function, which is
        // before a test starts the program.
        QSettings s(m_dir.filePath(QStringLiteral("tarvenix/browser.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("probe/attemptSpacingMs"), 150);
    }

    void tableFastestFirstAndTheDownLast()
    {
        const Run r = zentrova(
            {QStringLiteral("--query"), QStringLiteral("--list"), list("servers.txt"), QStringLiteral("--favorites")},
            m_dir.path());
        // One silent server beside two that answer still gives status 0. The second run below,
        // where no server answers, gives 1.
        QCOMPARE(r.status, 0);
        // The output ends in a line break; skipping empty parts keeps that from counting as a
        // fifth line. The four are the heading and three servers.
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);   // the favourite is the list's first server: one row
        QVERIFY2(lines[0].contains(QStringLiteral("Ping")) && lines[0].contains(QStringLiteral("Address")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("\u2605")) && lines[1].contains(QStringLiteral("Alpha")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QStringLiteral("Bravo")), qPrintable(lines[2]));
        QVERIFY2(lines[3].contains(QStringLiteral("down: no answer to 3 queries")), qPrintable(lines[3]));
        // The summary goes to standard error, which leaves standard output to the rows, so a
        // script can pipe them on.
        QVERIFY2(r.err.contains(QStringLiteral("3 servers: 2 answered, 1 down")), qPrintable(r.err));

        // A host that says no server listens there: down after one query, said so.
        const Run refused = zentrova({QStringLiteral("--query"), QStringLiteral("--list"), list("refused.txt")},
                                     m_dir.path());
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.out.contains(QStringLiteral("down: the host says no server listens on that port")),
                 qPrintable(refused.out));
    }

    void jsonHasOneKeySetForEveryServer()
    {
        const Run r = zentrova({QStringLiteral("--query"), QStringLiteral("--list"), list("locks.txt"),
                                QStringLiteral("--format"), QStringLiteral("json")},
                               m_dir.path());
        QCOMPARE(r.status, 0);
        QJsonParseError error;
        // array() is empty when parsing fails, so this line is harmless on bad output; the parse
        // error and the size are compared next. A failed QCOMPARE leaves the function, so the
        // indexing below never runs past the end.
        const QJsonArray servers = QJsonDocument::fromJson(r.out.toUtf8(), &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(servers.size(), 5);
        // Fastest first, the silent one last; every object with the same keys.
        const QStringList keys = servers[0].toObject().keys();
        for (const char* key : {"address",  "listedAs", "state",   "problem",    "favorite", "pingMs",     "icmpMs",
                                "jitterMs", "loss",     "hops",    "country",    "name",     "map",        "game",
                                "version",  "protocol", "players", "maxPlayers", "lock",     "playerList", "settings"})
            QVERIFY2(keys.contains(QLatin1String(key)), key);
        for (const QJsonValue v : servers)
            QCOMPARE(v.toObject().keys(), keys);
        // The man page names every key.
        const QString manual = QString::fromUtf8(readFile(QStringLiteral(ZENTROVA_SOURCE_DIR "/packaging/zentrova.1")));
        // Looks for the key as a whole word on a line that starts with a bold macro: `.B hops`
        // matches, `.B hopsign` does not. The multiline option makes ^ and $ match at each line;
        // without it they would match just at the ends of the whole page. A new key in the output
        // therefore fails here until the manual has it.
        for (const QString& key : keys)
            QVERIFY2(manual.contains(QRegularExpression(QStringLiteral("^\\.B.* %1( |$)").arg(key),
                                                        QRegularExpression::MultilineOption)),
                     qPrintable(key));
        const QStringList locks{QStringLiteral("none"), QStringLiteral("join"), QStringLiteral("spectate"),
                                QStringLiteral("both")};
        // The four servers that answer, in order of ping, line up with `locks`: Alpha, Join
        // locked, Spectate locked, Both.
        for (int i = 0; i < 4; ++i) {
            const QJsonObject o = servers[i].toObject();
            QCOMPARE(o[QStringLiteral("state")].toString(), QStringLiteral("answered"));
            QCOMPARE(o[QStringLiteral("lock")].toString(), locks[i]);
            // A missing key would read as undefined, for which isNull() is false, so this asks for
            // a key that is present with the value null.
            QVERIFY(o[QStringLiteral("problem")].isNull());
            QVERIFY(o[QStringLiteral("pingMs")].toInt() >= 0);
        }
        const QJsonObject alpha = servers[0].toObject();
        QCOMPARE(alpha[QStringLiteral("name")].toString(), QStringLiteral("Alpha, the \"first\""));
        QCOMPARE(alpha[QStringLiteral("address")].toString(), QStringLiteral("127.0.0.71:27910"));
        QCOMPARE(alpha[QStringLiteral("players")].toInt(), 2);
        // Has to agree with the player count above: the simulator was told players=2.
        QCOMPARE(alpha[QStringLiteral("playerList")].toArray().size(), 2);
        QVERIFY(alpha[QStringLiteral("settings")].toObject().contains(QStringLiteral("hostname")));
        // Loopback is a local network's: no country's, and said so where country data is installed.
        QVERIFY(alpha[QStringLiteral("country")].isNull() || alpha[QStringLiteral("country")].toString() == "LAN");
        // The last of five: a server that is down has no ping to sort by and comes after those
        // that answered.
        const QJsonObject silent = servers[4].toObject();
        QCOMPARE(silent[QStringLiteral("state")].toString(), QStringLiteral("down"));
        QVERIFY(silent[QStringLiteral("problem")].toString().startsWith(QStringLiteral("down: no answer")));
        // What just an answer could supply is null, not 0 or an empty text, so a reader can tell
        // "unknown" from "no players".
        for (const char* key : {"pingMs", "name", "map", "players", "lock", "playerList", "settings"})
            QVERIFY2(silent[QLatin1String(key)].isNull(), key);
        // And as another program reads it.
        QProcess tool;
        // json.tool exits with an error on input it cannot parse. It reads to the end of its input
        // first, so without closing the write channel it would wait for more and the ten seconds
        // would run out.
        tool.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("json.tool")});
        tool.write(r.out.toUtf8());
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);

        // The table's Lock column has a heading, and the lock in words.
        const Run t = zentrova({QStringLiteral("--query"), QStringLiteral("--list"), list("locks.txt")}, m_dir.path());
        // value() is used on these lines instead of [] because their number is not checked here:
        // past the end it gives an empty string, and the check fails with a message instead of an
        // assertion.
        const QStringList lines = t.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.value(0).contains(QRegularExpression(QStringLiteral("Address +Lock +Country$"))),
                 qPrintable(lines.value(0)));
        QVERIFY2(lines.value(2).contains(QStringLiteral("locked")), qPrintable(lines.value(2)));
    }

    void csvQuotesWhatNeedsIt()
    {
        const Run r = zentrova({QStringLiteral("--query"), QStringLiteral("--list"), list("servers.txt"),
                                QStringLiteral("--format"), QStringLiteral("csv")},
                               m_dir.path());
        QCOMPARE(r.status, 0);
        // CSV rows end in CR LF, unlike the table's plain line feeds. Splitting at the pair means
        // that output with bare line feeds would come out as one line and fail the count below.
        const QStringList lines = r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("Favourite,Ping,ICMP,Loss,Hops,Players,Map,Name,")));
        // The name holds a comma and quotation marks, so the field is quoted and each mark inside
        // is doubled: Alpha, the "first" becomes "Alpha, the ""first""". Unquoted, its comma would
        // shift the columns after it.
        QVERIFY2(lines[1].contains(QStringLiteral(",\"Alpha, the \"\"first\"\"\",")), qPrintable(lines[1]));
        // The lock and the country came last, after the address, so the columns before them keep
        // their places; a loopback address is in no country, and this server asks no password.
        QVERIFY(lines[0].endsWith(QStringLiteral(",Address,Lock,Country")));
        QVERIFY2(lines[1].endsWith(QStringLiteral(",127.0.0.71:27910,,")), qPrintable(lines[1]));
    }

    void exitStatus_data()
    {
        // `says` is looked for in standard error. In these rows 2 means a command line that was
        // refused, and 1 means a run that was accepted but got no answer from a server.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("none answered") << QStringList{QStringLiteral("--query"), QStringLiteral("--list"), QString()}
                                       << 1 << "1 server: 0 answered, 1 down";
        QTest::newRow("nothing to ask") << QStringList{QStringLiteral("--query")} << 2 << "Nothing to ask";
        // --favorites gives the run a source, so the refusal is about the format and not about
        // having nothing to ask.
        QTest::newRow("bad format") << QStringList{QStringLiteral("--query"), QStringLiteral("--favorites"),
                                                   QStringLiteral("--format"), QStringLiteral("xml")}
                                    << 2 << "--format is table, json or csv";
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--query"), QStringLiteral("--bogus")} << 2
                                        << "Unknown option";
        QTest::newRow("bad timeout") << QStringList{QStringLiteral("--query"), QStringLiteral("--favorites"),
                                                    QStringLiteral("--timeout"), QStringLiteral("soon")}
                                     << 2 << "--timeout";
        QTest::newRow("a list that names nobody")
            << QStringList{QStringLiteral("--query"), QStringLiteral("--list"), QStringLiteral("empty")} << 1
            << "No servers found: the list named none.";
        // An address of the wrong kind gives 1, the same as a list that names nobody, not the 2 of
        // a bad option.
        QTest::newRow("not a web address") << QStringList{QStringLiteral("--query"), QStringLiteral("--list"),
                                                          QStringLiteral("ftp://127.0.0.1/servers.txt")}
                                           << 1 << "is not a web address";
        // Unlike "soon" above, 0 is a number, so this row tests the range and not the parsing.
        QTest::newRow("no time at all") << QStringList{QStringLiteral("--query"), QStringLiteral("--favorites"),
                                                       QStringLiteral("--timeout"), QStringLiteral("0")}
                                        << 2 << "--timeout is a number of seconds above 0";
    }
    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        // The rows hold placeholders, because the web server's address is not a constant: an empty
        // argument becomes the address of dead.txt, and the word "empty" that of empty.txt. `args`
        // is this function's own copy, so changing it does not touch the test data.
        for (QString& a : args)
            if (a.isEmpty())
                a = list("dead.txt");
            else if (a == QLatin1String("empty"))
                a = list("empty.txt");
        const Run r = zentrova(args, m_dir.path());
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    }

    void aStrangersListAimsNowhereItMayNot()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: namespaces and a packet socket");
        // The client 10.77.0.1/24; across the link the list's host 10.77.0.2 (and a real server
        // there), and 10.77.0.3, a victim that runs nothing. The list names the victim on 1,000
        // ports (also in IPv4-mapped IPv6), the client's own addresses (by a name too) and its
        // subnet's edges.
        Peers::Topology t;
        // The process id in the name keeps two runs of the test at the same time from colliding
        // over one namespace.
        QVERIFY(t.up(QStringLiteral("zqv%1").arg(::getpid()), 0));
        const QString client = t.ns(QStringLiteral("c")), server = t.ns(QStringLiteral("s"));
        // The victim is a second address on the server side's interface. It therefore answers
        // address resolution, and datagrams sent to it really cross the link, where they can be
        // counted, though no program listens there.
        QCOMPARE(Peers::run(QStringLiteral("ip"),
                            {QStringLiteral("-n"), server, QStringLiteral("addr"), QStringLiteral("add"),
                             QStringLiteral("10.77.0.3/24"), QStringLiteral("dev"), QStringLiteral("west0")}),
                 0);
        QTemporaryDir web;
        QByteArray lines = "10.77.0.2:27910\n10.77.0.1:27910\n10.77.0.1:27911\n10.77.0.0:27910\n"
                           "10.77.0.255:27910\n127.0.0.1:27910\n[::1]:27910\n[::ffff:10.77.0.3]:27910\n"
                           "[::10.77.0.3]:27910\nlocalhost:27910\n";
        // Ports 20000 to 20999 make 1,000 entries for one host. The skipped count expected below
        // is 1,000 + 1 - 16 = 985, so one of the IPv6 spellings above is counted against the same
        // host and does not earn a further 16 ports.
        for (int port = 20000; port < 21000; ++port)
            lines += "10.77.0.3:" + QByteArray::number(port) + '\n';
        writeFile(web.filePath(QStringLiteral("list.txt")), lines);
        // Declared after `t`, so these are destroyed before the topology whose namespaces they run
        // in.
        Peers::Process http, sim, counter;
        // http.server's own start looks its address up by name, which a namespace never answers.
        static const char* serve =
            "import functools, http.server as h, socketserver as s, sys\n"
            "class S(s.TCPServer): allow_reuse_address = True\n"
            "srv = S(('10.77.0.2', 8080), functools.partial(h.SimpleHTTPRequestHandler, directory=sys.argv[1]))\n"
            "print('ready', flush=True)\n"
            "srv.timeout = 60\n"
            "srv.handle_request()\n";
        // The script prints "ready" once its socket listens, so the program cannot connect too
        // early. The flush matters because Python buffers output to a pipe, and the word would
        // otherwise stay inside until exit. It serves a single request, or gives up after 60 s.
        QVERIFY(http.start(QStringLiteral("ip"),
                           {QStringLiteral("netns"), QStringLiteral("exec"), server, QStringLiteral("python3"),
                            QStringLiteral("-c"), QString::fromLatin1(serve), web.path()},
                           QStringLiteral("ready")));
        QVERIFY(Peers::startQ2SimOnServer(sim, t,
                                          {QStringLiteral("--server"), QStringLiteral("10.77.0.2:27910;name=Real")}));
        const QString wire = m_dir.filePath(QStringLiteral("wire.txt"));
        // The counter runs in the client's namespace and is started before the program, so that
        // the first packets are counted too.
        QVERIFY(counter.start(QStringLiteral("ip"),
                              {QStringLiteral("netns"), QStringLiteral("exec"), client, QStringLiteral("python3"),
                               QStringLiteral(ZENTROVA_SOURCE_DIR "/tests/support/wire_count.py"),
                               QStringLiteral("--out"), wire},
                              QStringLiteral("ready")));
        // A separate home, so the favourites and settings in m_dir add no traffic to what is
        // counted.
        QTemporaryDir home;
        {
            // The braces matter: the settings reach the file when `s` is destroyed, and the
            // program reads that file next.
            QSettings s(home.filePath(QStringLiteral("tarvenix/browser.ini")), QSettings::IniFormat);
            s.setValue(QStringLiteral("probe/attemptSpacingMs"), 150);
            s.setValue(QStringLiteral("probe/echoTimeoutMs"), 300);
        }
        const Run r = zentrova({QStringLiteral("--query"), QStringLiteral("--list"),
                                QStringLiteral("http://10.77.0.2:8080/list.txt"), QStringLiteral("--format"),
                                QStringLiteral("csv")},
                               home.path(), client);
        QCOMPARE(r.status, 0);
        QTest::qWait(300);   // the counter writes what it saw
        // A line that starts with "echo" has a host and a count. Other lines have the host second
        // and a count of datagrams fourth, and add one to the host's number of ports. value()
        // gives an empty string for a missing field, which toInt() turns into 0.
        QHash<QString, int> ports, datagrams, echoes;
        for (const QString& line : QString::fromLatin1(readFile(wire)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f[0] == QLatin1String("echo")) {
                echoes[f.value(1)] += f.value(2).toInt();
            } else {
                ++ports[f.value(1)];
                datagrams[f.value(1)] += f.value(3).toInt();
            }
        }
        qInfo("victim: %d datagrams to %d ports, %d echoes", datagrams.value(QStringLiteral("10.77.0.3")),
              ports.value(QStringLiteral("10.77.0.3")), echoes.value(QStringLiteral("10.77.0.3")));
        QVERIFY2(r.out.contains(QStringLiteral(",10.77.0.2:27910,")), qPrintable(r.out));
        QVERIFY2(ports.value(QStringLiteral("10.77.0.3")) <= 16, qPrintable(readFile(wire)));
        // Without this lower bound, a counter that saw nothing at all would pass the limit above.
        QVERIFY(ports.value(QStringLiteral("10.77.0.3")) >= 1);
        QVERIFY2(echoes.value(QStringLiteral("10.77.0.3")) <= 3, qPrintable(readFile(wire)));
        for (const char* never : {"10.77.0.1", "10.77.0.0", "10.77.0.255", "127.0.0.1"}) {
            QVERIFY2(!ports.contains(QLatin1String(never)), never);
            QVERIFY2(!echoes.contains(QLatin1String(never)), never);
        }
        // The status line counts what it left out, in words.
        for (const char* note : {"985 servers skipped: more than 16 ports of one host",
                                 "5 servers skipped: this machine, named from elsewhere",
                                 "2 servers skipped: a local subnet's network or broadcast address"})
            QVERIFY2(r.err.contains(QLatin1String(note)), qPrintable(r.err));
    }

    void aNameServiceThatNeverAnswersCostsAFewSeconds()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: a namespace of the test's own");
        // The system's name server, as an address in a namespace of the test's own where a socket
        // takes every question and answers none.
        QString server;
        for (const QByteArray& line : readFile(QStringLiteral("/etc/resolv.conf")).split('\n'))
            if (line.startsWith("nameserver") && server.isEmpty())
                server = QString::fromLatin1(line.mid(10).trimmed());
        // Also skips when the file is missing or has no such line, as an empty text is no address.
        // IPv4 is needed because the address is added as a /32 and the script below opens AF_INET
        // sockets.
        if (!IpAddress::parse(server) || !IpAddress::parse(server)->isV4())
            QSKIP("no IPv4 name server in /etc/resolv.conf");
        Peers::BareNamespace bare;
        QVERIFY(bare.ok());
        // On the loopback device of the namespace, the real name server's address is a local one,
        // so questions for it stay inside.
        QCOMPARE(Peers::run(QStringLiteral("ip"),
                            {QStringLiteral("-n"), bare.name(), QStringLiteral("addr"), QStringLiteral("add"),
                             server + QStringLiteral("/32"), QStringLiteral("dev"), QStringLiteral("lo")}),
                 0);
        Peers::Process sink;
        // The socket is what makes the lookup hang: with nothing bound to port 53 the kernel would
        // refuse the question and the lookup could fail at once. TCP is covered as well, by a
        // socket that listens but never accepts. The one-second timeout lets the loop notice its
        // 60 s end.
        QVERIFY(sink.start(
            QStringLiteral("ip"),
            {QStringLiteral("netns"), QStringLiteral("exec"), bare.name(), QStringLiteral("python3"),
             QStringLiteral("-c"),
             QStringLiteral("import socket, sys, time\n"
                            "u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind((sys.argv[1], 53))\n"
                            "t = socket.socket(); t.bind((sys.argv[1], 53)); t.listen()\n"
                            "print('ready', flush=True)\n"
                            "u.settimeout(1)\n"
                            "end = time.monotonic() + 60\n"
                            "while time.monotonic() < end:\n"
                            "    try: u.recv(4096)\n"
                            "    except OSError: pass\n"),
             server},
            QStringLiteral("ready")));
        QTemporaryDir home;
        // A favourite given by name, besides the master given by name below, so two kinds of
        // lookup meet the mute server.
        writeFile(home.filePath(QStringLiteral("Zentrova.fav")), "server.example.org:27910\r\nSomewhere\r\n");
        QElapsedTimer clock;
        clock.start();
        const Run r = zentrova({QStringLiteral("--query"), QStringLiteral("--favorites"), QStringLiteral("--master"),
                                QStringLiteral("master.example.org"), QStringLiteral("--format"),
                                QStringLiteral("json")},
                               home.path(), bare.name());
        const qint64 took = clock.elapsed();
        qInfo("%lld ms", took);
        QCOMPARE(r.status, 1);
        // The master's failure has no row to stand in, so it is said on standard error. The
        // favourite does have a row, and its failure is looked for in the JSON below.
        QVERIFY2(r.err.contains(QStringLiteral("The master name master.example.org could not be looked up: the name "
                                               "service did not answer in 3 s")),
                 qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("The name server.example.org could not be looked up: the name service "
                                               "did not answer in 3 s.")),
                 qPrintable(r.out));
        // The resolver's own wait is ten seconds and more; the program's is its three.
        QVERIFY2(took < 8000, qPrintable(QString::number(took)));
    }

    void helpAndVersionInBothModes()
    {
        // The same options must appear in the help of both modes, on standard output and with
        // status 0, so a new way of printing help has to keep them all.
        for (const QStringList& args :
             {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("--query"), QStringLiteral("--help")},
              QStringList{QStringLiteral("--help-all")}}) {
            const Run r = zentrova(args, m_dir.path());
            QCOMPARE(r.status, 0);
            for (const char* option : {"--query", "--list <URL>", "--master <HOST[:PORT]>", "--format", "--browser"})
                QVERIFY2(r.out.contains(QLatin1String(option)), option);
        }
        const Run v = zentrova({QStringLiteral("--version")}, m_dir.path());
        QCOMPARE(v.status, 0);
        QVERIFY2(v.out.startsWith(QStringLiteral("zentrova ")), qPrintable(v.out));
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "test_query.moc"
