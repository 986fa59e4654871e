// The remote console against servers that do not play fair: one that never stops sending, one
// that answers from another port, one that sends more than any console says.
#include "probe/RconClient.h"
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

namespace {
// A server on 127.0.0.1 that, once asked, sends `datagram` every `everyMs` from `replyFrom`
// (itself, or another socket of the same host), until stopped.
struct Flooder {
    QUdpSocket server, other;
    QTimer tick;
    QHostAddress client;
    quint16 clientPort = 0;
    QByteArray datagram;
    bool fromOther = false;
    int sent = 0;

    Flooder(const QByteArray& what, int everyMs, bool otherPort)
        : datagram(what),
          fromOther(otherPort)
    {
        server.bind(QHostAddress::LocalHost, 0);
        other.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QUdpSocket::readyRead, [this] {
            while (server.hasPendingDatagrams()) {
                const QNetworkDatagram d = server.receiveDatagram();
                client = d.senderAddress();
                clientPort = quint16(d.senderPort());
                tick.start();
            }
        });
        tick.setInterval(everyMs);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            // Bounded: a test's peer stops by itself.
            if (++sent > 2000)
                return tick.stop();
            (fromOther ? other : server).writeDatagram(datagram, client, clientPort);
        });
    }
    ServerEndpoint endpoint() const { return {IpAddress::v4(0x7F000001), server.localPort()}; }
};

const QByteArray Print("\xff\xff\xff\xffprint\n", 10);
}

class TestRcon : public QObject {
    Q_OBJECT
private slots:
    void anAnswerEndsAtItsQuietGapItsCapOrItsTimeWhicheverComesFirst_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("everyMs");
        QTest::addColumn<int>("mostMs");
        QTest::addColumn<bool>("answered");
        // Empty answers every 100 ms never reach the cap and never leave a quiet gap.
        QTest::newRow("empty answers without end") << Print << 100 << RconClient::MaxAnswerMs + 1500 << true;
        // 60 KB a datagram, without a pause: the cap ends it long before the time does.
        QTest::newRow("more than a console says") << Print + QByteArray(60000, 'x') << 1 << 3000 << true;
    }
    void anAnswerEndsAtItsQuietGapItsCapOrItsTimeWhicheverComesFirst()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, everyMs);
        QFETCH(int, mostMs);
        QFETCH(bool, answered);
        Flooder peer(datagram, everyMs, false);
        RconClient rcon(peer.endpoint());
        QSignalSpy done(&rcon, &RconClient::answered);
        QString problem;
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(rcon.send(QStringLiteral("pw"), QStringLiteral("status"), &problem), qPrintable(problem));
        QCOMPARE(done.wait(mostMs), answered);
        qInfo("ended after %lld ms", clock.elapsed());
        QVERIFY(!rcon.busy());
        QVERIFY(done.first().first().toString().size() <= RconClient::MaxAnswerBytes);
    }

    void anAnswerFromAnotherPortOfTheHostIsNone()
    {
        Flooder peer(Print + "Bad rcon_password.\n", 50, true);
        RconClient rcon(peer.endpoint());
        QSignalSpy answered(&rcon, &RconClient::answered);
        QSignalSpy failed(&rcon, &RconClient::failed);
        QString problem;
        QVERIFY(rcon.send(QStringLiteral("pw"), QStringLiteral("status"), &problem));
        QVERIFY(failed.wait(RconClient::AnswerWaitMs + 2000));
        QVERIFY(peer.sent > 0);   // the other port did send
        QCOMPARE(answered.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRcon)
#include "test_rcon.moc"
