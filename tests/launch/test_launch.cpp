// Settings and game launch: the path tests, the settings file, and the start of the game.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "widgets/ListBox.h"
#include "launch/LaunchGame.h"
#include "launch/frmSettings.h"
#include "net/ZentrovaMod.h"
#include "support/Files.h"
#include "support/Peers.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// While it lives, a launch is written down instead of started. It puts itself in place when made
// and takes itself out when destroyed, after which launches are real again, as realStartOfAScript
// needs. Make it before the launch and keep it to the end of the test.
struct Recorder : ProcessStarter {
    Recorder() { setProcessStarter(this); }
    ~Recorder() override { setProcessStarter(nullptr); }
    bool start(const QString& program, const QStringList& arguments, const QString& folder, QString*) override
    {
        // One start is one flat list: the program, its arguments, then the working folder. With
        // the five arguments of a launch that makes seven entries, the server address at index 5
        // and the folder at 6.
        starts << QStringList{program} + arguments + QStringList{folder};
        return true;
    }
    QList<QStringList> starts;
};

// Makes an empty file along with the folders above it, for code that only asks whether a path
// exists. A file already there is emptied.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.close();
}
const QString Prompt = QStringLiteral("Launch to Server?");
}

// The launch tests set GamePath directly and look at what would be started, while the settings
// tests go through the dialog and Zentrova.cfg. Both script the expected questions and messages
// before the call that brings them up.
class TestLaunch : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompts* m_prompts = nullptr;

private slots:
    void init()
    {
        TestPrompts::begin(m_prompts);
        m_dir = std::make_unique<QTemporaryDir>();
        // Zentrova.cfg is opened by its bare name, so it belongs to the current directory. Moving
        // into a fresh one for each test and row keeps them from reading each other's settings or
        // writing into the folder they were started from.
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }
    void cleanup() { TestPrompts::end(m_prompts); }

    // Two rules are covered: quake2.exe counts anywhere in the path, in upper or lower case, while
    // the other game names count only in the file name itself. So /opt/quake2/run is not taken for
    // the game, though its folder is called quake2.
    void nameTest_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("quake");
        QTest::newRow("windows") << "C:\\QUAKE2\\QUAKE2.EXE" << true;
        QTest::newRow("lower case") << "c:\\quake2\\quake2.exe" << true;
        QTest::newRow("in a folder name") << "/games/quake2.exe.d/run" << true;
        QTest::newRow("quake2") << "/opt/quake2/quake2" << true;
        QTest::newRow("yquake2") << "/usr/games/yquake2" << true;
        QTest::newRow("q2pro") << "/usr/games/q2pro" << true;
        QTest::newRow("folder only") << "/opt/quake2/run" << false;
        QTest::newRow("other game") << "/usr/games/doom" << false;
    }
    void nameTest()
    {
        QFETCH(QString, path);
        QTEST(GameLaunch::looksLikeQuake(path), "quake");
    }

    // The folder is the path up to and including its last separator, and a backslash counts as one
    // too. None of these files exists, so the launch itself does not ask for the file.
    void launches_data()
    {
        QTest::addColumn<QString>("gamePath");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "/opt/quake2/quake2"
                               << "/opt/quake2/";
        QTest::newRow("spaces") << "/home/p/My Games/quake 2/quake2"
                                << "/home/p/My Games/quake 2/";
        QTest::newRow("windows form") << "C:\\QUAKE2\\QUAKE2.EXE"
                                      << "C:\\QUAKE2\\";
    }
    void launches()
    {
        QFETCH(QString, gamePath);
        QFETCH(QString, folder);
        Recorder rec;
        programState().GamePath = gamePath;
        m_prompts->expect(Prompt, Prompts::Answer::Yes);
        GameLaunch::LaunchGame(programState(), nullptr, QStringLiteral("10.1.2.3:27910"), Prompt);
        QCOMPARE(m_prompts->shown[0].caption, QStringLiteral("Launch?"));
        QCOMPARE(m_prompts->shown[0].icon, Prompts::Icon::Question);
        QCOMPARE(rec.starts.size(), 1);
        // The folder is used twice, as the value of basedir and as the working folder. A path with
        // spaces stays a single argument without quotes, because the arguments go over as a list.
        QCOMPARE(rec.starts[0],
                 (QStringList{gamePath, "+set", "basedir", folder, "+connect", "10.1.2.3:27910", folder}));
        // The text form joins the same parts with spaces and adds no quotes, so a path with spaces
        // cannot be split back out of it.
        QCOMPARE(GameLaunch::commandLine(gamePath, folder, QStringLiteral("10.1.2.3:27910")),
                 gamePath + " +set basedir " + folder + " +connect 10.1.2.3:27910");
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("gamePath");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::newRow("not set") << ""
                                 << "Your Quake 2 path isn't set.  Go to Options/Settings to set your Quake 2 path"
                                 << "Lauch Aborted";
        // A path of blanks counts as not set and gets the same message as an empty one.
        QTest::newRow("only spaces") << "   "
                                     << "Your Quake 2 path isn't set.  Go to Options/Settings to set your Quake 2 path"
                                     << "Lauch Aborted";
        QTest::newRow("no separator") << "quake2"
                                      << "Bad Path to Quake 2"
                                      << "Zentrova";
        // A separator needs something on both sides. With nothing in front of it, or nothing
        // behind it as in the next row, the path is refused just like one without any.
        QTest::newRow("separator first only") << "/quake2"
                                              << "Bad Path to Quake 2"
                                              << "Zentrova";
        QTest::newRow("separator last only") << "quake2/"
                                             << "Bad Path to Quake 2"
                                             << "Zentrova";
    }
    void refusals()
    {
        QFETCH(QString, gamePath);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        Recorder rec;
        programState().GamePath = gamePath;
        // Only the refusal is scripted: the path is judged before the launch question, which must
        // not come up.
        m_prompts->expect(message);
        GameLaunch::LaunchGame(programState(), nullptr, QStringLiteral("1.2.3.4:5"), Prompt);
        QCOMPARE(m_prompts->shown[0].caption, caption);
        QCOMPARE(rec.starts.size(), 0);
    }

    void answeringNoStartsNothing()
    {
        Recorder rec;
        programState().GamePath = QStringLiteral("/opt/quake2/quake2");
        m_prompts->expect(Prompt, Prompts::Answer::No);
        GameLaunch::LaunchGame(programState(), nullptr, QStringLiteral("1.2.3.4:5"), Prompt);
        QCOMPARE(rec.starts.size(), 0);
    }

    void doubleClickOnARow()
    {
        Recorder rec;
        frmZentrova w(programState());
        ServerRecord r;
        r.address = ZentrovaMod::AddrToLong(QStringLiteral("10.1.2.3"));
        r.port = 27910;
        programState().appendServer(r);
        QListWidget* list = w.controls().List1;
        // The row's text holds no address. The number stored with the row, 1, leads to the record
        // appended above, and addSorted gives the position at which that number has to be stored.
        ListBox::setItemData(list, ListBox::addSorted(list, QStringLiteral("007 - row")), 1);
        list->setCurrentRow(0);
        // The first double click comes before a path is set and ends at this message. The count of
        // one start at the end therefore belongs to the second click alone.
        m_prompts->expect(
            QStringLiteral("Your Quake 2 path isn't set.  Go to Options/Settings to set your Quake 2 path"));
        w.List1_DblClick();
        programState().GamePath = QStringLiteral("/opt/quake2/quake2");
        m_prompts->expect(Prompt, Prompts::Answer::Yes);
        w.List1_DblClick();
        QCOMPARE(rec.starts.size(), 1);
        QCOMPARE(rec.starts[0][5], QStringLiteral("10.1.2.3:27910"));
    }

    // Without a Recorder the launch runs a real program, here a shell script in a folder with a
    // space in its name.
    void realStartOfAScript()
    {
        const QString folder = m_dir->filePath(QStringLiteral("My Games/q2"));
        QDir().mkpath(folder);
        const QString game = folder + QStringLiteral("/quake2");
        QFile script(game);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes each argument on a line of its own and then its working folder, so an
        // argument split at the space would show as an extra line.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" \"$(pwd)\" > \"$(dirname \"$0\")/started.txt\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        programState().GamePath = game;
        m_prompts->expect(Prompt, Prompts::Answer::Yes);
        GameLaunch::LaunchGame(programState(), nullptr, QStringLiteral("127.0.0.9:27910"), Prompt);
        const QString out = folder + QStringLiteral("/started.txt");
        // The launch does not wait for the program, and the shell creates the file before anything
        // is in it. Waiting for six line ends, five arguments and the folder, avoids reading it
        // too early.
        QVERIFY(Peers::waitFor([&] { return readFile(out).count('\n') >= 6; }, 10000));
        // The basedir value keeps its closing slash, while pwd prints the same folder without one.
        QCOMPARE(QString::fromLatin1(readFile(out)),
                 QStringLiteral("+set\nbasedir\n%1/\n+connect\n127.0.0.9:27910\n%1\n").arg(folder));
    }

    void settings()
    {
        const QString lower = m_dir->filePath(QStringLiteral("games/quake2.exe"));
        touch(lower);
        {
            frmSettings s(programState(), nullptr);
            QCOMPARE(s.windowTitle(), QStringLiteral("Settings"));
            QVERIFY(s.Text1->text().isEmpty());
            s.Text1->setText(m_dir->filePath(QStringLiteral("games/missing/quake2")));
            m_prompts->expect(QStringLiteral("Didn't find QUAKE2.EXE"));
            s.Command1->click();
            // A path that does not exist is turned down before anything is saved.
            QVERIFY(!QFileInfo::exists(QStringLiteral("Zentrova.cfg")));
            s.Text1->setText(QStringLiteral("  ") + lower + QStringLiteral(" "));   // spaces around: accepted
            s.Command1->click();
            QCOMPARE(s.result(), int(QDialog::Accepted));
        }
        // The file gets the text as it was typed, spaces included, while GamePath gets it trimmed.
        QCOMPARE(readFile(QStringLiteral("Zentrova.cfg")), ("  " + lower + " \r\n").toLatin1());
        QCOMPARE(programState().GamePath, lower);
        // At the next start-up the untrimmed line fails the existence test.
        resetProgramState();
        GameLaunch::LoadGamePath(programState());
        // With its leading spaces the line names no existing file, so the path stays empty.
        QCOMPARE(programState().GamePath, QString());
        {
            frmSettings s(programState(), nullptr);
            // The dialog shows the line from the file and not GamePath, which is empty at this
            // point.
            QCOMPARE(s.Text1->text(), QStringLiteral("  ") + lower + QStringLiteral(" "));
            // The game's name stands only in the folder here, which is enough both for OK and for
            // the next start-up.
            const QString inFolderName = m_dir->filePath(QStringLiteral("QUAKE2.EXE.d/run"));
            touch(inFolderName);
            s.Text1->setText(inFolderName);
            s.Command1->click();   // a second OK replaces the line
            QCOMPARE(readFile(QStringLiteral("Zentrova.cfg")), (inFolderName + "\r\n").toLatin1());
        }
        resetProgramState();
        GameLaunch::LoadGamePath(programState());
        QCOMPARE(programState().GamePath, m_dir->filePath(QStringLiteral("QUAKE2.EXE.d/run")));
        {
            frmSettings s(programState(), nullptr);
            s.Text1->setText(lower);
            s.Command2->click();   // Cancel writes nothing
        }
        QCOMPARE(readFile(QStringLiteral("Zentrova.cfg")),
                 (m_dir->filePath(QStringLiteral("QUAKE2.EXE.d/run")) + "\r\n").toLatin1());
    }

    // Only the first line counts, whether it ends in CR LF or with the file. The game file has to
    // exist, as a path that leads nowhere is dropped on loading.
    void settingsFileWithoutLineEndAndExtraLines()
    {
        const QString game = m_dir->filePath(QStringLiteral("q/quake2"));
        touch(game);
        QFile f(QStringLiteral("Zentrova.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(game.toLatin1());   // no line end
        f.close();
        GameLaunch::LoadGamePath(programState());
        QCOMPARE(programState().GamePath, game);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(game.toLatin1() + "\r\n/other/line\r\n");
        f.close();
        // Without this reset the path from the first load would still be there, and the last check
        // would pass even if the second load did nothing.
        resetProgramState();
        GameLaunch::LoadGamePath(programState());
        QCOMPARE(programState().GamePath, game);
    }
};

QTEST_MAIN(TestLaunch)
#include "test_launch.moc"
