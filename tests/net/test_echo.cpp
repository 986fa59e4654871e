// The real echo service on real sockets: loopback, routers in namespaces, and a responder
// with exact delays. Needs root for namespaces and raw sockets; skips otherwise.
#include "net/IcmpEcho.h"
#include "net/IcmpPacket.h"
#include "net/IcmpHelperProtocol.h"
#include "net/ZentrovaMod.h"
#include "support/Peers.h"
#include "support/ChildProcess.h"
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <QtTest>
#include <sys/wait.h>
#include <unistd.h>

using namespace ZentrovaMod;
using Kind = IcmpEcho::Kind;
// Lets a Kind travel through the test tables, which keep their cells as QVariant. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(IcmpEcho::Kind)

namespace {
// 29 characters long; the packet size checked in packets() counts on it.
const QByteArray Payload("Server please echo this back.");

// Linux opens ICMP datagram sockets only for groups inside this range, and the setting belongs to
// a network namespace. It is therefore made inside the given one, for all groups, and leaves the
// machine's own range as it was.
void allowDatagramPings(const QString& ns)
{
    Peers::runIn(
        ns,
        {QStringLiteral("sysctl"), QStringLiteral("-qw"), QStringLiteral("net.ipv4.ping_group_range=0 2147483647")});
}
}

// The echo service of one kind, opened inside the topology's client namespace.
struct ClientEcho {
    // The comma expression runs allowDatagramPings for the datagram kind and then yields true; for
    // other kinds the left side is already true and nothing is run. It sits in the initialiser
    // list so that the range is widened before the namespace is entered and the echo is opened.
    ClientEcho(const Peers::Topology& t, Kind kind)
        : allowed(kind != Kind::Datagram || (allowDatagramPings(t.ns(QStringLiteral("c"))), true)),
          in(t.ns(QStringLiteral("c")))
    {
        echo.setPreferredKind(kind);
        echo.open();
    }
    // The echo is closed while the thread is still inside the namespace; the members then go in
    // reverse order, so the namespace is left last.
    ~ClientEcho() { echo.close(); }
    // Members are initialised in the order declared here, not in that of the constructor's list:
    // first the permission, then the namespace, then the echo. Moving one of them changes when the
    // sockets are opened and where.
    bool allowed;
    Peers::InNamespace in;
    IcmpEcho echo;
};

// The tests that need namespaces or other users ask for root first and skip without it. Those that
// build a topology or a bare namespace leave the machine's own network settings alone.
class TestEcho : public QObject {
    Q_OBJECT
private slots:
    void packets()
    {
        const QByteArray req = IcmpPacket::echoRequest(0x1234, 7, Payload);
        // An echo header of 8 bytes followed by the 29 of the payload.
        QCOMPARE(req.size(), 8 + 29);
        QCOMPARE(IcmpPacket::checksum(req), quint16(0));   // a correct checksum sums to zero
        // A time-exceeded answer quoting our request is read back with its identifier and sequence.
        QByteArray ip(20, '\0');
        // Version 4 and a header length of 5 words, which is the 20 bytes made above; the parser
        // needs the length to find what follows the header.
        ip[0] = 0x45;
        // Protocol 1 is ICMP, so the quoted packet counts as one of our kind.
        ip[9] = 1;
        QByteArray te(8, '\0');
        // Type 11 is time exceeded; the code stays 0, in transit.
        te[0] = 11;
        // A router quotes the IP header and at least the first 8 bytes behind it. For an echo
        // request those 8 bytes are its header, with the identifier and the sequence at the end,
        // which is enough to find the request an error belongs to.
        const auto parsed = IcmpPacket::parseIcmp(te + ip + req.left(8));
        QVERIFY(parsed);
        QCOMPARE(parsed->identifier, quint16(0x1234));
        QCOMPARE(parsed->sequence, quint16(7));
        // Type and code are those of the outer message, while the identifier and sequence above
        // come from the quoted request.
        QCOMPARE(IcmpPacket::statusFor(parsed->type, parsed->code), IpStatus::TtlExpiredTransit);
        QVERIFY(!IcmpPacket::parseIcmp(te + ip));   // too short to quote an echo header
        QCOMPARE(IcmpPacket::statusFor(3, 1), IpStatus::DestHostUnreachable);
        QCOMPARE(IcmpPacket::statusFor(3, 0), IpStatus::DestNetUnreachable);
    }

    void withoutPermissionEveryEchoFailsAndItIsSaidOnce()
    {
        if (!Peers::isRoot())
            QSKIP("needs root to become another user");
        // As an ordinary user, with the machine's "1 0" range: neither socket may be opened.
        const NobodyRun run = asNobody(QString(), [](QByteArray&) {
            int said = 0;
            IcmpEcho::setUnavailableHandler([&](const QString& text) {
                if (text.contains(QLatin1String("ping_group_range")))
                    ++said;
            });
            IcmpEcho echo;
            // Two full rounds of open, send and close: the second has to fail just as the first
            // did, but without a second notice.
            for (int k = 0; k < 2; ++k) {
                echo.open();
                // An echo that could not be opened may still be asked to send; it answers with a
                // general failure instead of a reply.
                const EchoReply r = echo.send(AddrToLong(QStringLiteral("127.0.0.1")), Payload, 64, 200);
                if (r.replied || r.status != IpStatus::GeneralFailure || echo.kind() != Kind::None)
                    return 11;
                echo.close();
            }
            return said == 1 ? 0 : 12;
        });
        QVERIFY(run.exitCode >= 0);
        // The kernel separates the two numbers with a tab and ends with a line feed; simplified()
        // makes that "1 0".
        const QString range = [] {
            QFile f(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
            f.open(QIODevice::ReadOnly);
            return QString::fromLatin1(f.readAll()).simplified();
        }();
        // With any other range the datagram socket may open, and then the child's exit code says
        // nothing about the case tested here.
        if (range != QLatin1String("1 0"))
            QSKIP("this machine allows unprivileged pings");
        QCOMPARE(run.exitCode, 0);
    }

    void helperRequests_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("refusal");   // empty: accepted
        // The fields are the verb, an id, the address, the time-to-live, the wait in milliseconds
        // and the payload in hex. The line feed at the end is optional, and "-" stands for an
        // empty payload.
        QTest::newRow("valid") << QByteArray("ECHO 7 127.0.0.1 64 200 414243\n") << "";
        QTest::newRow("no payload") << QByteArray("ECHO 7 10.77.0.2 1 2700 -") << "";
        QTest::newRow("five fields") << QByteArray("ECHO 7 127.0.0.1 64 200") << "not an ECHO request of six fields";
        QTest::newRow("other verb") << QByteArray("SEND 7 127.0.0.1 64 200 41") << "not an ECHO request of six fields";
        QTest::newRow("short address") << QByteArray("ECHO 7 1.2.3 64 200 41") << "bad address";
        QTest::newRow("octet 256") << QByteArray("ECHO 7 256.1.1.1 64 200 41") << "bad address";
        QTest::newRow("name") << QByteArray("ECHO 7 localhost 64 200 41") << "bad address";
        // Both sides of the range are tried: the time-to-live is one byte in the packet, so 255 is
        // its largest value, and 0 is refused as well.
        QTest::newRow("ttl 0") << QByteArray("ECHO 7 127.0.0.1 0 200 41") << "bad time-to-live";
        QTest::newRow("ttl 256") << QByteArray("ECHO 7 127.0.0.1 256 200 41") << "bad time-to-live";
        QTest::newRow("time-out 0") << QByteArray("ECHO 7 127.0.0.1 64 0 41") << "bad time-out";
        QTest::newRow("time-out too long") << QByteArray("ECHO 7 127.0.0.1 64 10001 41") << "bad time-out";
        QTest::newRow("negative id") << QByteArray("ECHO -7 127.0.0.1 64 200 41") << "bad id";
        QTest::newRow("odd hex") << QByteArray("ECHO 7 127.0.0.1 64 200 414") << "bad payload";
        QTest::newRow("not hex") << QByteArray("ECHO 7 127.0.0.1 64 200 zz") << "bad payload";
        // 1026 digits are 513 bytes, too many for a payload though the line itself is still short
        // enough. The next row's 3000 digits are refused for the length of the line, before the
        // payload is looked at.
        QTest::newRow("payload too long")
            << QByteArray("ECHO 7 127.0.0.1 64 200 ") + QByteArray(1026, 'a') << "bad payload";
        QTest::newRow("line too long") << QByteArray("ECHO 7 127.0.0.1 64 200 ") + QByteArray(3000, 'a')
                                       << "line too long";
    }
    void helperRequests()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, refusal);
        QString why;
        const auto r = IcmpHelperProtocol::parseRequest(line, &why);
        QCOMPARE(r.has_value(), refusal.isEmpty());
        // An accepted line must leave the reason empty; a refused one must name the first thing
        // wrong with it.
        QCOMPARE(why, refusal);
        // An accepted request is written out and read again, so that the writer and the parser are
        // held to the same format.
        if (r)
            QCOMPARE(IcmpHelperProtocol::parseRequest(IcmpHelperProtocol::requestLine(*r), &why)->payload, r->payload);
    }

    void helperAsAPeer()
    {
        if (!Peers::isRoot())
            QSKIP("the helper needs its raw socket: root here");
        QProcess helper;
        helper.start(QStringLiteral(ZENTROVA_BIN_DIR "/app/zentrova-icmp-helper"), {});
        QVERIFY(helper.waitForStarted());
        // Sends one line and returns the next line that comes back, trimmed. It waits up to 5
        // seconds, after which the text may be empty and the comparison fails instead of hanging.
        // Every request gets one answer, so calls and lines stay in step.
        auto answer = [&](const QByteArray& line) {
            helper.write(line);
            QDeadlineTimer d(5000);
            while (!helper.canReadLine() && !d.hasExpired())
                helper.waitForReadyRead(100);
            return helper.readLine().trimmed();
        };
        // Nothing is written here: the helper greets without being asked, and that line has to be
        // taken first or each later answer would be read one too early.
        QCOMPARE(answer(QByteArray()), QByteArray("READY"));
        // A refused line is answered with "-" in the place of the id, and the helper goes on
        // reading; the same process serves all the requests below.
        QCOMPARE(answer("garbage\n"), QByteArray("- ERR not an ECHO request of six fields"));
        QCOMPARE(answer("ECHO 1 127.0.0.1 64 200 " + QByteArray(3000, 'a') + "\n"), QByteArray("- ERR line too long"));
        // The length is given because the bytes contain a zero, at which a plain C string would
        // end.
        QCOMPARE(answer(QByteArray("\x01\xff\x00 binary\n", 11)),
                 QByteArray("- ERR not an ECHO request of six fields"));
        // The answer repeats the id, then gives 1 for replied, 0 for the status, the address that
        // answered and the time, which varies and is left out of the comparison.
        const QByteArray ok = answer("ECHO 9 127.0.0.1 64 200 " + Payload.toHex() + "\n");
        QVERIFY2(ok.startsWith("9 1 0 127.0.0.1 "), ok.constData());
        // IPv6 the same way, and never to a group.
        const QByteArray six = answer("ECHO 10 ::1 64 200 " + Payload.toHex() + "\n");
        QVERIFY2(six.startsWith("10 1 0 ::1 "), six.constData());
        QCOMPARE(answer("ECHO 11 ff02::1 64 200 -\n"), QByteArray("- ERR destination not allowed"));
        helper.closeWriteChannel();
        QVERIFY(helper.waitForFinished(3000));   // it ends at the end of its input
    }

    void ordinaryUserPingsThroughTheHelper()
    {
        if (!Peers::isRoot())
            QSKIP("needs root to give a copy of the helper cap_net_raw");
        QTemporaryDir dir;
        // The capability is put on a copy in a temporary directory, so the built helper stays as
        // it is.
        const QString helper = helperCopy(dir);
        QVERIFY(!helper.isEmpty());
        // A capability set on the file is gained when the program is started, even by a user who
        // has none. That lets the helper open its raw socket while its caller cannot.
        if (Peers::run(QStringLiteral("setcap"), {QStringLiteral("cap_net_raw+ep"), helper}) != 0)
            QSKIP("setcap is not available");
        const NobodyRun run = asNobody(QString(), [&](QByteArray&) {
            IcmpEcho::setHelperPath(helper);
            IcmpEcho echo;
            echo.open();
            // Checked before sending, so that an answer got in another way cannot pass for the
            // helper's.
            if (echo.kind() != Kind::Helper)
                return 11;
            const EchoReply r = echo.send(AddrToLong(QStringLiteral("127.0.0.1")), Payload, 64, 200);
            // A second request through the same open echo: the helper has to stay in use after its
            // first answer, so `none` must be a reply too.
            const EchoReply none = echo.send(AddrToLong(QStringLiteral("127.0.0.1")), Payload, 64, 200);
            echo.close();
            return r.replied && r.status == 0 && LongToAddr(r.address) == QLatin1String("127.0.0.1") && none.replied
                ? 0
                : 12;
        });
        QCOMPARE(run.exitCode, 0);
    }

    void noticeNamesWhatFailedAndTheMend_data()
    {
        // Each row lists pieces of text that must all occur in the notice, whatever the wording
        // around them.
        QTest::addColumn<bool>("helperInstalled");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("no helper") << false
                                   << QStringList{
                                          QStringLiteral("ping_group_range (now \"1 0\")"),
                                          QStringLiteral("needs root or cap_net_raw"),
                                          QStringLiteral("it is not installed"),
                                          QStringLiteral("sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"")};
        QTest::newRow("helper without its right")
            << true
            << QStringList{QStringLiteral("is installed but lacks its capability cap_net_raw"),
                           QStringLiteral("setcap cap_net_raw+ep ")};
    }
    void noticeNamesWhatFailedAndTheMend()
    {
        if (!Peers::isRoot())
            QSKIP("needs root to become another user");
        QFETCH(bool, helperInstalled);
        QFETCH(QStringList, says);
        Peers::BareNamespace bare;   // its own ping_group_range, "1 0" as in every new namespace
        QVERIFY(bare.ok());
        QTemporaryDir dir;
        // Stays empty in the first row, which stands for a machine without the helper.
        QString helper;
        if (helperInstalled) {
            helper = helperCopy(dir);   // no setcap
            QVERIFY(!helper.isEmpty());
        }
        const NobodyRun run = asNobody(bare.name(), [&](QByteArray& report) {
            QString notice;
            // The path and the handler are set before open(), since it is open() that tries the
            // ways and gives the notice when all of them fail.
            IcmpEcho::setHelperPath(helper);
            IcmpEcho::setUnavailableHandler([&](const QString& text) { notice = text; });
            IcmpEcho echo;
            echo.open();
            // The notice is handed back through the report, to be compared by the test itself,
            // where a failure can show the whole text.
            report = notice.toUtf8();
            return echo.kind() == Kind::None ? 0 : 12;
        });
        QCOMPARE(run.exitCode, 0);
        const QString notice = QString::fromUtf8(run.report);
        for (const QString& part : says)
            QVERIFY2(notice.contains(part), qPrintable(notice));
        if (helperInstalled) {
            // The command ends with the very path that was set, so it can be used as it stands.
            // The wider ping range is not suggested when the helper is there and lacks just its
            // capability.
            QVERIFY2(notice.endsWith(QStringLiteral("setcap cap_net_raw+ep ") + helper), qPrintable(notice));
            QVERIFY2(!notice.contains(QLatin1String("sysctl")), qPrintable(notice));
        }
    }

    void helperKeepsPingsRateAndItsMinimumWait()
    {
        if (!Peers::isRoot())
            QSKIP("needs root to give a copy of the helper cap_net_raw");
        Peers::BareNamespace bare;
        QVERIFY(bare.ok());
        // A destination that never answers: a link whose other end holds no address.
        auto ipn = [&](const QStringList& args) {
            return Peers::run(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), bare.name()} + args);
        };
        QCOMPARE(ipn(QStringLiteral("link add va type veth peer name vb").split(QLatin1Char(' '))), 0);
        QCOMPARE(ipn(QStringLiteral("addr add 10.123.0.1/24 dev va").split(QLatin1Char(' '))), 0);
        QCOMPARE(ipn(QStringLiteral("link set va up").split(QLatin1Char(' '))), 0);
        QCOMPARE(ipn(QStringLiteral("link set vb up").split(QLatin1Char(' '))), 0);
        QTemporaryDir dir;
        const QString helper = helperCopy(dir);
        QVERIFY(!helper.isEmpty());
        if (Peers::run(QStringLiteral("setcap"), {QStringLiteral("cap_net_raw+ep"), helper}) != 0)
            QSKIP("setcap is not available");
        // An ordinary user feeds the helper 1,000 requests at once; the namespace's own counters
        // tell how many reached the wire in the first second.
        const NobodyRun run = asNobody(bare.name(), [&](QByteArray& report) {
            // The file gives two lines for "Icmp: ", first the names and then the values in the
            // same order, so the counter is found by the position of its name. On loopback the
            // namespace receives its own requests, which makes InEchos the number of requests
            // sent. -1 means that the file or the counter could not be read.
            auto inEchos = [] {
                QFile f(QStringLiteral("/proc/net/snmp"));
                if (!f.open(QIODevice::ReadOnly))
                    return -1;
                const QList<QByteArray> lines = f.readAll().split('\n');
                for (int k = 0; k + 1 < lines.size(); ++k)
                    if (lines[k].startsWith("Icmp: ") && lines[k + 1].startsWith("Icmp: ")) {
                        const int at = lines[k].split(' ').indexOf("InEchos");
                        return lines[k + 1].split(' ').value(at).toInt();
                    }
                return -1;
            };
            QProcess p;
            p.start(helper, {});
            // The greeting is taken off first, so that the lines counted below are answers and
            // nothing else.
            if (!p.waitForStarted() || !p.waitForReadyRead(3000) || p.readLine().trimmed() != "READY")
                return 11;
            // The counter runs from the start of the namespace, so the difference from this value
            // is what counts.
            const int before = inEchos();
            QByteArray lines;
            for (int k = 1; k <= 1000; ++k)
                lines += "ECHO " + QByteArray::number(k) + " 127.0.0.1 64 200 -\n";
            QElapsedTimer clock;
            clock.start();
            p.write(lines);
            // Keeps handing the buffered lines to the process until the second is over. The
            // counter is read right after, so the loop must not end early when all has been
            // written.
            while (clock.elapsed() < 1000)
                p.waitForBytesWritten(1000 - static_cast<int>(clock.elapsed()));
            const int firstSecond = inEchos() - before;
            int answers = 0;
            QDeadlineTimer d(6000);
            // Complete lines are drained first and more are waited for only then; lines already in
            // the buffer would not signal again. An answer counts if it says replied with status
            // 0.
            while (answers < 1000 && !d.hasExpired()) {
                while (p.canReadLine())
                    answers += p.readLine().contains(" 1 0 127.0.0.1 ") ? 1 : 0;
                if (answers < 1000)
                    p.waitForReadyRead(100);
            }
            // Measured from before the first write, so it covers the whole thousand.
            const qint64 allTook = clock.elapsed();
            // A 1 ms time-out to a silent host still waits the helper's minimum.
            clock.restart();
            p.write("ECHO 5000 10.123.0.2 64 1 -\n");
            while (!p.canReadLine() && clock.elapsed() < 3000)
                p.waitForReadyRead(100);
            const QByteArray silent = p.readLine().trimmed();
            const qint64 silentTook = clock.elapsed();
            p.closeWriteChannel();
            p.waitForFinished(3000);
            // Four numbers and then the silent host's answer, itself five fields (id, replied,
            // status, address, time), which makes the 9 fields expected below.
            report = QByteArray::number(firstSecond) + ' ' + QByteArray::number(answers) + ' '
                + QByteArray::number(allTook) + ' ' + QByteArray::number(silentTook) + ' ' + silent;
            return 0;
        });
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> r = run.report.split(' ');
        QCOMPARE(r.size(), 9);
        const QByteArray seen = r.join(' ');
        qInfo("as nobody: %d requests on the wire in the first second, 1000 answered after %d ms; a 1 ms "
              "time-out to a silent host answered after %d ms",
              r[0].toInt(), r[2].toInt(), r[3].toInt());
        // The lower bound shows that requests did flow at all; the upper one allows 20 over the
        // rate for the moment the counter is read.
        QVERIFY2(r[0].toInt() > 100 && r[0].toInt() <= 520, seen.constData());   // 500 a second, at most
        QVERIFY2(r[1].toInt() == 1000, seen.constData());                        // all answered, in time
        // At 500 a second a thousand requests take 2000 ms; 10 ms are allowed for rounding. A
        // shorter time would mean that the rate was not kept.
        QVERIFY2(r[2].toInt() >= 1990, seen.constData());
        QVERIFY2(r[3].toInt() >= IcmpHelperProtocol::MinWaitMs, seen.constData());
        QVERIFY2(r[4] == "5000" && r[5] == "0" && r[6] == "11010", seen.constData());
    }

    void kernelKeepsOtherProgramsMessages()
    {
        // Another program's echo traffic and a UDP flood at a closed port (port unreachables)
        // must never reach our raw socket.
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("ztf%1").arg(::getpid()), 0));
        // The topology gives this test a namespace of its own, so the messages in it are those
        // sent below.
        ClientEcho client(t, Kind::Raw);
        QVERIFY(client.in.ok());
        IcmpEcho& echo = client.echo;
        QCOMPARE(echo.kind(), Kind::Raw);
        // Opened while the thread is inside the client's namespace, as the echo's socket was. A
        // raw ICMP socket is given copies of the ICMP messages arriving in its namespace, so
        // without a filter the echo would receive all of this traffic.
        const int other = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        QVERIFY(other >= 0 && udp >= 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int k = 0; k < 300; ++k) {
            // The fixed identifier marks these as another program's requests; the kernel answers
            // each of them on loopback.
            const QByteArray request = IcmpPacket::echoRequest(0xBEEF, static_cast<quint16>(k + 1), Payload);
            ::sendto(other, request.constData(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        sockaddr_in closed = to;
        // Nothing listens on this port in the new namespace, so the datagrams are met with port
        // unreachable messages.
        closed.sin_port = htons(9);
        for (int k = 0; k < 300; ++k)
            ::sendto(udp, "x", 1, 0, reinterpret_cast<sockaddr*>(&closed), sizeof closed);
        ::close(other);
        ::close(udp);
        // Each send reads the echo's socket. Messages let through during the flood would be
        // waiting ahead of the real answer, and foreignRead() would count them.
        for (int k = 0; k < 3; ++k) {
            const EchoReply r = echo.send(AddrToLong(QStringLiteral("127.0.0.1")), Payload, 64, 200);
            QVERIFY(r.replied);
            QCOMPARE(r.status, IpStatus::Success);
        }
        QCOMPARE(echo.foreignRead(), 0);
    }

    void theWayThatWorksIsRemembered()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: a raw socket, and a namespace whose range refuses the datagram socket");
        Peers::BareNamespace bare;
        QVERIFY(bare.ok());
        Peers::InNamespace in(bare.name());
        QVERIFY(in.ok());
        // One object is kept through all the rounds, since it is this object that has to remember.
        IcmpEcho echo;
        for (int server = 0; server < 3; ++server) {
            echo.open();
            QCOMPARE(echo.kind(), Kind::Raw);
            QVERIFY(echo.send(AddrToLong(QStringLiteral("127.0.0.1")), Payload, 64, 200).replied);
            echo.close();
        }
        // One refusal and three raw sockets make 4. Trying the datagram socket anew in each round
        // would make 6.
        QCOMPARE(echo.socketsTried(), 4);   // the datagram socket once (refused), then raw each time
    }

    void loopback_data()
    {
        // throughTwoRouters and responderDelaysDropsAndLateReplies use these rows as well, so a
        // kind added here runs in all three tests.
        QTest::addColumn<Kind>("kind");
        QTest::newRow("raw") << Kind::Raw;
        QTest::newRow("datagram") << Kind::Datagram;
    }
    void loopback()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        QFETCH(Kind, kind);
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("zte%1").arg(::getpid()), 0));
        ClientEcho client(t, kind);
        QVERIFY(client.in.ok());
        IcmpEcho& echo = client.echo;
        // A failed open, or a fall back to another kind, must not pass for a test of the kind
        // asked for.
        QCOMPARE(echo.kind(), kind);
        const EchoReply r = echo.send(AddrToLong(QStringLiteral("127.0.0.1")), Payload, 90, 200);
        QVERIFY(r.replied);
        QCOMPARE(r.status, IpStatus::Success);
        QCOMPARE(LongToAddr(r.address), QStringLiteral("127.0.0.1"));
        QVERIFY(r.roundTripMs < 50);
        echo.close();
    }

    void throughTwoRouters_data() { loopback_data(); }
    void throughTwoRouters()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        QFETCH(Kind, kind);
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("ztr%1").arg(::getpid()), 2));
        ClientEcho client(t, kind);
        QVERIFY(client.in.ok());
        IcmpEcho& echo = client.echo;
        QCOMPARE(echo.kind(), kind);
        const qint32 server = AddrToLong(t.server);
        // A request with time-to-live n expires at the nth router; with two routers on the way, 3
        // is the first that reaches the server.
        const struct {
            int ttl;
            QString from;
            quint32 status;
        } steps[] = {
            {1, t.routers[0], IpStatus::TtlExpiredTransit},
            {2, t.routers[1], IpStatus::TtlExpiredTransit},
            {3, t.server, IpStatus::Success},
        };
        for (const auto& s : steps) {
            // The same wait as the matcher's hop requests have.
            const EchoReply r = echo.send(server, Payload, static_cast<quint8>(s.ttl), 2700);
            // replied means that an answer came, from whomever: a router's time exceeded counts
            // too. The status and the address tell it from the server's own answer.
            QVERIFY2(r.replied, qPrintable(QStringLiteral("ttl %1").arg(s.ttl)));
            QCOMPARE(LongToAddr(r.address), s.from);
            QCOMPARE(r.status, s.status);
        }
        echo.close();
    }

    void responderDelaysDropsAndLateReplies_data() { loopback_data(); }
    void responderDelaysDropsAndLateReplies()
    {
        if (!Peers::isRoot())
            QSKIP("needs root: raw sockets and namespaces");
        QFETCH(Kind, kind);
        Peers::Topology t;
        QVERIFY(t.up(QStringLiteral("ztd%1").arg(::getpid()), 0));
        // Requests 1-3 answered after 40, 41 and 42 ms; 4 dropped; 5 answered after 300 ms; 6 dropped.
        Peers::Process responder;
        // The delays are taken in the order of the requests and the second list names those to
        // drop, so one send more or less in this test shifts all that follow.
        QVERIFY(Peers::startEchoResponder(responder, t, QStringLiteral("40,41,42,0,300,0"), QStringLiteral("4,6")));
        ClientEcho client(t, kind);
        QVERIFY(client.in.ok());
        IcmpEcho& echo = client.echo;
        QCOMPARE(echo.kind(), kind);
        const qint32 server = AddrToLong(t.server);
        for (int expected : {40, 41, 42}) {
            const EchoReply r = echo.send(server, Payload, 90, 200);
            QVERIFY(r.replied);
            QCOMPARE(r.status, IpStatus::Success);
            // Never sooner than the responder's delay; later by what a busy machine adds to its wake-up.
            const int got = static_cast<int>(r.roundTripMs);
            // One millisecond below the delay is accepted because the time is reported in whole
            // milliseconds.
            QVERIFY2(got >= expected - 1 && got <= expected + 15,
                     qPrintable(QStringLiteral("%1 ms for %2").arg(r.roundTripMs).arg(expected)));
        }
        QElapsedTimer clock;
        clock.start();
        const EchoReply dropped = echo.send(server, Payload, 90, 200);
        QVERIFY(!dropped.replied);
        QCOMPARE(dropped.status, IpStatus::TimedOut);
        // The full wait must pass, and once only: a second try would bring it to 400 ms.
        QVERIFY(clock.elapsed() >= 195 && clock.elapsed() < 400);

        // This request gives up after 200 ms, while its answer is still 100 ms away.
        const EchoReply late = echo.send(server, Payload, 90, 200);   // its answer comes at 300 ms
        QVERIFY(!late.replied);
        // Sent about 200 ms after the one before, it waits until about 400, so the late answer
        // arrives in the middle of its wait. It comes from the right server and differs in the
        // request it answers; it must be passed over and the wait carried on to its end.
        const EchoReply next = echo.send(server, Payload, 90, 200);   // dropped: the late answer arrives meanwhile
        QVERIFY2(!next.replied, "a late reply was taken for the next request");
        QCOMPARE(next.status, IpStatus::TimedOut);
        echo.close();
    }
};

// Creates an application object without a display, which suits QProcess and lets the test run on a
// machine with no screen.
QTEST_GUILESS_MAIN(TestEcho)
#include "test_echo.moc"
