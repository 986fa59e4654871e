// The file that hands a join's password to the game, read by a real Quake 2 engine (Yamagi Quake
// II's dedicated server, built from the source in ../shared/peers): from the folder that engine
// documents in the player's home, its value taken whole, spaces and ";" and all.
#include "launch/JoinConfig.h"
#include "probe/RconClient.h"
#include "support/Peers.h"
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString BuildScript = QStringLiteral(ZENTROVA_SOURCE_DIR "/../shared/peers/build-q2ded.sh");

// Owned by nobody, as the engine refuses to run as root and reads its home as that user.
bool giveToNobody(const QString& path)
{
    return Peers::run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), path}) == 0;
}
}

class TestRealEngine : public QObject {
    Q_OBJECT
    QTemporaryDir m_engine;

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(BuildScript))
            QSKIP("no real Quake 2 engine's source beside the project (../shared/peers)");
        if (!Peers::isRoot())
            QSKIP("needs root: the engine runs as nobody, in a namespace without a route out");
        QVERIFY(QFile::setPermissions(m_engine.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::ExeOther));
        QString out;
        QCOMPARE(Peers::run(QStringLiteral("bash"), {BuildScript, m_engine.path()}, &out, 240000), 0);
    }

    void theEngineRunsTheJoinFileFromItsHomeFolder()
    {
        // The player's home as the engine knows it; the game's own folder has no baseq2 here.
        QTemporaryDir home, game;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".yq2"))));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        const QString password = QStringLiteral("two words;quit +x");
        const JoinConfig::Handed handed = JoinConfig::write(game.path(), password, QString());
        qputenv("HOME", oldHome);
        QCOMPARE(handed.problem, QString());
        QCOMPARE(handed.files, QStringList{home.filePath(QStringLiteral(".yq2/baseq2/")) + handed.execName});
        QCOMPARE(QFileInfo(handed.files[0]).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(giveToNobody(home.path()));

        // A dedicated server set up from the same file: its "password" is the one the file holds.
        Peers::BareNamespace ns;
        QVERIFY(ns.ok());
        Peers::Process engine;
        QVERIFY(engine.start(QStringLiteral("ip"),
                             {QStringLiteral("netns"),
                              QStringLiteral("exec"),
                              ns.name(),
                              QStringLiteral("setpriv"),
                              QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"),
                              QStringLiteral("env"),
                              QStringLiteral("HOME=") + home.path(),
                              QStringLiteral("stdbuf"),
                              QStringLiteral("-oL"),
                              m_engine.filePath(QStringLiteral("q2ded")),
                              QStringLiteral("-datadir"),
                              m_engine.path(),
                              QStringLiteral("+set"),
                              QStringLiteral("ip"),
                              QStringLiteral("127.0.0.1"),
                              QStringLiteral("+set"),
                              QStringLiteral("port"),
                              QStringLiteral("27910"),
                              QStringLiteral("+exec"),
                              handed.execName,
                              QStringLiteral("+set"),
                              QStringLiteral("rcon_password"),
                              QStringLiteral("adminpw"),
                              QStringLiteral("+map"),
                              QStringLiteral("q2dm1.pcx")},
                             QStringLiteral("------- server initialization"), 20000));
        Peers::InNamespace in(ns.name());
        QVERIFY(in.ok());
        RconClient rcon({IpAddress::v4(0x7F000001), 27910});
        QSignalSpy answered(&rcon, &RconClient::answered);
        QString problem;
        // The engine takes a moment to start: asked again until it answers (bounded).
        for (int i = 0; i < 20 && answered.isEmpty(); ++i) {
            QVERIFY2(rcon.send(QStringLiteral("adminpw"), QStringLiteral("password"), &problem), qPrintable(problem));
            answered.wait(RconClient::AnswerWaitMs + 500);
        }
        QVERIFY2(!answered.isEmpty(), qPrintable(engine.output()));
        const QString said = answered.first().first().toString();
        QVERIFY2(said.contains(QStringLiteral("\"password\" is \"two words;quit +x\"")), qPrintable(said));
        JoinConfig::remove(handed.files);
        QVERIFY(!QFileInfo::exists(handed.files[0]));
    }
};

QTEST_GUILESS_MAIN(TestRealEngine)
#include "test_real_engine.moc"
