// Joining locked servers, spectating, the remote console, adding a server by its address and the
// table's menus, driven as a player drives them: simulated servers that ask for passwords and
// take remote commands, a fake game that records how it was started, and the desktop's secret
// store on a private session bus (run_keyring.sh; TEST_SECRET_STORE says whether one runs).
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/BrowserStatus.h"
#include "browser_ui/SourcesBar.h"
#include "browser_ui/RemoteConsole.h"
#include "browser/ServerColumns.h"
#include "browser/ServerTableModel.h"
#include "launch/SecretStore.h"
#include "probe/RconClient.h"
#include "support/Files.h"
#include "support/Peers.h"
#include "support/ShownRows.h"
#include "support/TestWindow.h"
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableView>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestJoin : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_work;
    ScriptedPrompts* m_prompts = nullptr;
    Peers::Q2SimServers m_sims;
    BrowserWindow* m_w = nullptr;
    QString m_game, m_args;
    const bool m_store = qEnvironmentVariableIntValue("TEST_SECRET_STORE") == 1;
    // A store runs, but has no keyring to keep anything in: said in words, never the bus's text.
    const bool m_emptyStore = qEnvironmentVariableIntValue("TEST_SECRET_STORE") == 2;
    QString whyNotKept() const
    {
        return m_emptyStore ? QStringLiteral("The secret store has no keyring to keep passwords in")
                            : QStringLiteral("No secret store is running");
    }

    void select(const QString& address)
    {
        const int row = shownRow(m_w->table(), address);
        QVERIFY2(row >= 0, qPrintable(address));
        // Not selectRow: it reads the keyboard's modifiers, and a Shift+Enter before leaves Shift.
        m_w->table()->selectionModel()->setCurrentIndex(
            m_w->table()->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_w->table()->setFocus();
    }
    bool refreshed()
    {
        return Peers::waitFor(
            [this] { return !m_w->engine()->running() && m_w->action(QStringLiteral("refreshAll"))->isEnabled(); },
            15000);
    }
    // How the fake game was started last, once it wrote it down: its arguments (as ps shows
    // them), the file it was told to run named JOIN.cfg, and after "|" that file's mode and lines
    // as the game found it on its search path.
    QByteArray started()
    {
        if (!Peers::waitFor([&] { return QFile::exists(m_args); }, 5000))
            return "<not started>";
        QByteArray args = readFile(m_args).trimmed();
        QFile::remove(m_args);
        static const QRegularExpression name(QStringLiteral("zentrova-join-[0-9a-f]+\\.cfg"));
        return QString::fromLatin1(args).replace(name, QStringLiteral("JOIN.cfg")).toLatin1();
    }
    QByteArray basedir() const { return "+set basedir " + m_work->filePath(QStringLiteral("games/")).toLocal8Bit(); }
    // What the store holds under a key, asked through the program's own store.
    SecretStore::Read kept(const QString& key)
    {
        SecretStore store;
        std::optional<SecretStore::Read> got;
        store.read(key, [&](const SecretStore::Read& r) { got = r; });
        Peers::waitFor([&] { return got.has_value(); }, 10000);
        return got.value_or(SecretStore::Read{});
    }
    // Whether any plain file under a folder holds the text.
    static QString fileHolding(const QString& folder, const QByteArray& text)
    {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QString f = it.next();
            if (readFile(f).contains(text))
                return f;
        }
        return QString();
    }
    QStringList menuItems(const std::function<void()>& open, std::function<void(QMenu&)>& hook)
    {
        QStringList items;
        hook = [&items](QMenu& menu) {
            for (QAction* a : menu.actions())
                items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        };
        open();
        hook = nullptr;
        return items;
    }

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("TEST_SECRET_STORE"))
            QSKIP("run by run_keyring.sh, which gives the suite its session bus");
        QVERIFY(m_sims.start({QStringLiteral("127.0.0.41:27910;name=Locked;password=letmein;players=2"),
                              QStringLiteral("127.0.0.42:27910;name=Open"),
                              QStringLiteral("127.0.0.43:27910;name=Watchers;spectator_password=watch"),
                              QStringLiteral("127.0.0.44:27910;name=Console;rcon_password=adminpw;players=3"),
                              QStringLiteral("127.0.0.45:27911;name=Added later")}));
    }
    void init()
    {
        TestPrompts::begin(m_prompts);
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_work->path()));
        writeFile(QStringLiteral("Zentrova.fav"),
                  "127.0.0.41:27910\r\nLocked\r\n127.0.0.42:27910\r\nOpen\r\n"
                  "127.0.0.43:27910\r\nWatchers\r\n127.0.0.44:27910\r\nConsole\r\n");
        // A fake game that writes down how it was started, chosen as the game before.
        m_game = m_work->filePath(QStringLiteral("games/quake2"));
        QVERIFY(QDir().mkpath(m_work->filePath(QStringLiteral("games"))));
        // It runs what "+exec" names as the game does: from its own baseq2, else from the folder
        // Yamagi Quake II keeps in the player's home.
        QVERIFY(QDir().mkpath(m_work->filePath(QStringLiteral("games/baseq2"))));
        writeFile(
            m_game,
            "#!/bin/sh\n"
            "d=$(dirname \"$0\"); out=\"$*\"; prev=; name=\n"
            "for a in \"$@\"; do [ \"$prev\" = +exec ] && name=$a; prev=$a; done\n"
            "if [ -n \"$name\" ]; then for f in \"$d/baseq2/$name\" \"$HOME/.yq2/baseq2/$name\"; do\n"
            "  if [ -f \"$f\" ]; then out=\"$out | $(stat -c %a \"$f\") $(grep -v '^//' \"$f\" | tr '\\n' ' ')\"; break; fi\n"
            "done; fi\n"
            // Written whole, then named: a reader never sees half of it.
            "echo \"$out\" > \"$d/args.part\" && mv \"$d/args.part\" \"$d/args.txt\"\n");
        QFile::setPermissions(m_game, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeFile(QStringLiteral("Zentrova.cfg"), m_game.toLocal8Bit() + "\r\n");
        m_args = m_work->filePath(QStringLiteral("games/args.txt"));
        m_w = new BrowserWindow;
        m_w->sourcesBar()->useList->setChecked(false);
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w));
        m_w->action(QStringLiteral("refreshAll"))->trigger();
        QVERIFY(refreshed());
    }
    void cleanup()
    {
        delete m_w;
        m_w = nullptr;
        TestPrompts::end(m_prompts);
    }

    void aLockedServerIsJoinedWithItsPassword()
    {
        // The lock from the server's own "needpass", in the table and on the command line's words.
        const QAbstractItemModel* shown = m_w->table()->model();
        auto lockOf = [&](const QString& address, int role) {
            return shown->index(shownRow(m_w->table(), address), ServerTableModel::Lock).data(role);
        };
        QVERIFY(!lockOf(QStringLiteral("127.0.0.41:27910"), Qt::DecorationRole).value<QIcon>().isNull());
        QCOMPARE(lockOf(QStringLiteral("127.0.0.41:27910"), Qt::ToolTipRole).toString(),
                 QStringLiteral("Asks for a password to join"));
        QCOMPARE(lockOf(QStringLiteral("127.0.0.43:27910"), Qt::ToolTipRole).toString(),
                 QStringLiteral("Asks for a password to spectate"));
        QVERIFY(!lockOf(QStringLiteral("127.0.0.42:27910"), Qt::DecorationRole).isValid());
        QVERIFY(m_w->table()->horizontalHeader()->visualIndex(ServerTableModel::Lock) == 1);

        // An open server starts at once.
        select(QStringLiteral("127.0.0.42:27910"));
        QTest::keyClick(m_w->table(), Qt::Key_Return);
        QCOMPARE(started(), basedir() + " +connect 127.0.0.42:27910");

        // The locked one asks, saying which server, and starts the game with the password first.
        const QString asks = QStringLiteral("Locked (127.0.0.41:27910) asks for a password to join.");
        m_prompts->expectPassword(asks, PasswordAnswer{QStringLiteral("letmein"), true});
        select(QStringLiteral("127.0.0.41:27910"));
        QTest::keyClick(m_w->table(), Qt::Key_Return);
        QCOMPARE(started(), basedir() + " +exec JOIN.cfg +connect 127.0.0.41:27910 | 600 set password \"letmein\"");
        QCOMPARE(m_prompts->passwordsAsked.last().canRemember, m_store);
        if (!m_store) {
            QVERIFY2(m_prompts->passwordsAsked.last().whyNotRemembered.startsWith(whyNotKept()),
                     qPrintable(m_prompts->passwordsAsked.last().whyNotRemembered));
            // Asked again each time.
            m_prompts->expectPassword(asks, PasswordAnswer{QStringLiteral("letmein"), false});
            QTest::keyClick(m_w->table(), Qt::Key_Return);
            QCOMPARE(started(), basedir() + " +exec JOIN.cfg +connect 127.0.0.41:27910 | 600 set password \"letmein\"");
            QCOMPARE(kept(QStringLiteral("join/127.0.0.41:27910")).status, SecretStore::Status::Unavailable);
        } else {
            // Kept in the store, in no file of ours: the next join asks nothing.
            QTRY_COMPARE(kept(QStringLiteral("join/127.0.0.41:27910")).secret, QStringLiteral("letmein"));
            QTest::keyClick(m_w->table(), Qt::Key_Return);
            QCOMPARE(started(), basedir() + " +exec JOIN.cfg +connect 127.0.0.41:27910 | 600 set password \"letmein\"");
            QTRY_VERIFY(m_w->statusLine()->text->text().contains(QStringLiteral("with the remembered password")));
            // Forgotten on request: asked again.
            m_w->action(QStringLiteral("forgetPasswords"))->trigger();
            QTRY_COMPARE(m_w->statusLine()->text->text(), QStringLiteral("Passwords of 127.0.0.41:27910 forgotten."));
            QCOMPARE(kept(QStringLiteral("join/127.0.0.41:27910")).status, SecretStore::Status::NotFound);
            m_prompts->expectPassword(asks, PasswordAnswer{QStringLiteral("letmein"), false});
            QTest::keyClick(m_w->table(), Qt::Key_Return);
            QCOMPARE(started(), basedir() + " +exec JOIN.cfg +connect 127.0.0.41:27910 | 600 set password \"letmein\"");
        }

        // Spaces, ";" and "+" are the password's own: the game gets it whole, none of it a command.
        m_prompts->expectPassword(asks, PasswordAnswer{QStringLiteral("let me in;quit +x"), false});
        QTest::keyClick(m_w->table(), Qt::Key_Return);
        QCOMPARE(started(),
                 basedir() + " +exec JOIN.cfg +connect 127.0.0.41:27910 | 600 set password \"let me in;quit +x\"");
        // Where the game has no baseq2 of its own, the file goes where Yamagi Quake II looks in
        // the player's home.
        const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
        QVERIFY(QDir(m_work->filePath(QStringLiteral("games/baseq2"))).removeRecursively());
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.yq2")));
        m_prompts->expectPassword(asks, PasswordAnswer{QStringLiteral("letmein"), false});
        QTest::keyClick(m_w->table(), Qt::Key_Return);
        QCOMPARE(started(), basedir() + " +exec JOIN.cfg +connect 127.0.0.41:27910 | 600 set password \"letmein\"");
        QVERIFY(!fileHolding(home + QStringLiteral("/.yq2/baseq2"), "letmein").isEmpty());

        // Cancelled: no game. A password the game cannot take: said, no game.
        m_prompts->expectPassword(asks, std::nullopt);
        QTest::keyClick(m_w->table(), Qt::Key_Return);
        QTRY_COMPARE(m_w->statusLine()->text->text(),
                     QStringLiteral("Not joined: no password given for 127.0.0.41:27910."));
        m_prompts->expectPassword(asks, PasswordAnswer{QStringLiteral("say \"hi\""), false});
        m_prompts->expectStart(QStringLiteral("Quake 2 cannot take a password with the characters"));
        QTest::keyClick(m_w->table(), Qt::Key_Return);
        QTRY_VERIFY(m_prompts->script.isEmpty());
        QTest::qWait(200);
        QVERIFY(!QFile::exists(m_args));

        // The files that handed the passwords over go with the window (or after a minute):
        // nothing holds a password after.
        delete m_w;
        m_w = nullptr;
        for (const QString& folder : {home, m_work->path()})
            for (const char* secret : {"letmein", "let me in"})
                QCOMPARE(fileHolding(folder, secret), QString());
        QDir(home + QStringLiteral("/.yq2")).removeRecursively();
    }

    void spectatingJoinsAsASpectator()
    {
        // Shift+Enter: as a spectator; the spectator password where the server asks for one.
        select(QStringLiteral("127.0.0.42:27910"));
        QTest::keyClick(m_w->table(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(started(), basedir() + " +set spectator 1 +connect 127.0.0.42:27910");
        QTRY_COMPARE(m_w->statusLine()->text->text(),
                     QStringLiteral("Quake 2 started to spectate on 127.0.0.42:27910."));
        m_prompts->expectPassword(QStringLiteral("Watchers (127.0.0.43:27910) asks for a password to spectate."),
                                  PasswordAnswer{QStringLiteral("watch"), false});
        select(QStringLiteral("127.0.0.43:27910"));
        QTest::keyClick(m_w->table(), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        QCOMPARE(started(), basedir() + " +exec JOIN.cfg +connect 127.0.0.43:27910 | 600 set spectator \"watch\"");
        // Joining to play there asks nothing: only spectators need it.
        QTest::keyClick(m_w->table(), Qt::Key_Return);
        QCOMPARE(started(), basedir() + " +connect 127.0.0.43:27910");
    }

    void theRemoteConsoleSendsCommands()
    {
        select(QStringLiteral("127.0.0.44:27910"));
        RemoteConsole* console = nullptr;
        m_w->consoleOpened = [&](RemoteConsole& c) { console = &c; };
        m_w->action(QStringLiteral("remoteConsole"))->trigger();
        QVERIFY(console);
        QVERIFY(QTest::qWaitForWindowExposed(console));
        QTRY_COMPARE(console->rememberBox()->isEnabled(), m_store);
        if (!m_store)
            QTRY_VERIFY2(console->rememberBox()->toolTip().startsWith(whyNotKept()),
                         qPrintable(console->rememberBox()->toolTip()));
        auto run = [&](const QString& command) {
            const qsizetype before = console->output()->toPlainText().size();
            console->commandBox()->setText(command);
            QTest::keyClick(console->commandBox(), Qt::Key_Return);
            // The answer is shown once it is whole, on the lines after the command's own.
            const QString sent = QStringLiteral("] ") + command + QLatin1Char('\n');
            if (!Peers::waitFor(
                    [&] {
                        const QString now = console->output()->toPlainText().mid(before);
                        return now.contains(sent) && now.size() > now.indexOf(sent) + sent.size();
                    },
                    5000))
                return QStringLiteral("<no answer> ") + console->output()->toPlainText();
            return console->output()->toPlainText();
        };
        // A wrong password, as the server says it.
        console->passwordBox()->setText(QStringLiteral("guess"));
        QString out = run(QStringLiteral("status"));
        QVERIFY2(out.endsWith(QStringLiteral("] status\nBad rcon_password.")), qPrintable(out));
        console->passwordBox()->setText(QStringLiteral("adminpw"));
        if (m_store)
            console->rememberBox()->setChecked(true);
        out = run(QStringLiteral("status"));
        QVERIFY2(out.contains(QStringLiteral("map              : q2dm1")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("Player3")));
        run(QStringLiteral("map q2dm8"));
        out = run(QStringLiteral("status"));
        QVERIFY2(out.endsWith(QStringLiteral("Player3         ") + out.section(QStringLiteral("Player3         "), -1)),
                 qPrintable(out));
        QVERIFY(out.section(QStringLiteral("] status"), -1).contains(QStringLiteral("map              : q2dm8")));
        // An answer of several datagrams, joined in order.
        out = run(QStringLiteral("cvarlist"));
        const QString cvars = out.section(QStringLiteral("] cvarlist\n"), -1);
        QVERIFY(cvars.startsWith(QStringLiteral("S     sim_cvar_0 \"0\"")));
        QVERIFY(cvars.contains(QStringLiteral("S     sim_cvar_199 \"1393\"\n200 cvars")));
        QCOMPARE(cvars.count(QLatin1Char('\n')), 200);
        // The up arrow brings the last commands back, newest first; down goes back to the typed line.
        console->commandBox()->setText(QStringLiteral("sv"));
        QTest::keyClick(console->commandBox(), Qt::Key_Up);
        QCOMPARE(console->commandBox()->text(), QStringLiteral("cvarlist"));
        QTest::keyClick(console->commandBox(), Qt::Key_Up);
        QCOMPARE(console->commandBox()->text(), QStringLiteral("status"));
        QTest::keyClick(console->commandBox(), Qt::Key_Up);
        QCOMPARE(console->commandBox()->text(), QStringLiteral("map q2dm8"));
        QTest::keyClick(console->commandBox(), Qt::Key_Down);
        QTest::keyClick(console->commandBox(), Qt::Key_Down);
        QTest::keyClick(console->commandBox(), Qt::Key_Down);
        QCOMPARE(console->commandBox()->text(), QStringLiteral("sv"));
        // The map changed on the server: the browser sees it too.
        m_w->action(QStringLiteral("refreshSelected"))->trigger();
        QTRY_COMPARE(m_w->table()
                         ->model()
                         ->index(shownRow(m_w->table(), QStringLiteral("127.0.0.44:27910")), ServerTableModel::Map)
                         .data()
                         .toString(),
                     QStringLiteral("q2dm8"));
        run(QStringLiteral("map q2dm1"));
        if (m_store)
            QTRY_COMPARE(kept(QStringLiteral("rcon/127.0.0.44:27910")).secret, QStringLiteral("adminpw"));
        // A server without a remote console password refuses, as the game's server does.
        delete console;
        select(QStringLiteral("127.0.0.42:27910"));
        m_w->action(QStringLiteral("remoteConsole"))->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(console));
        console->passwordBox()->setText(QStringLiteral("x"));
        QVERIFY(run(QStringLiteral("status")).endsWith(QStringLiteral("] status\nBad rcon_password.")));
        // Escape closes it, from the command line too.
        const QPointer<RemoteConsole> open(console);
        QTest::keyClick(console->commandBox(), Qt::Key_Escape);
        QTRY_VERIFY(!open);
        // Where nothing answers: said after the wait.
        RconClient silent(ServerEndpoint{IpAddress::v4(0x7F000063), 27910});
        QSignalSpy failed(&silent, &RconClient::failed);
        QString problem;
        QVERIFY(silent.send(QStringLiteral("x"), QStringLiteral("status"), &problem));
        QVERIFY(failed.wait(RconClient::AnswerWaitMs + 2000));
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("No answer from 127.0.0.99:27910 in 3 s: the server may not take remote commands, or "
                                "it is down."));
        // What the exchange cannot carry is refused before anything is sent.
        QVERIFY(!silent.send(QStringLiteral("two words"), QStringLiteral("status"), &problem));
        QCOMPARE(problem, QStringLiteral("The server reads the password as one word: it cannot hold spaces or '\"'."));
    }

    void aServerIsAddedByItsAddress()
    {
        // Ctrl+N: asked at once and kept as a favourite; a text that is no address is refused.
        m_prompts->expectInput(QStringLiteral("Server address or name, with :port where it is not 27910:"),
                               QStringLiteral("127.0.0.45:27911"));
        QTest::keyClick(m_w, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(m_w->statusLine()->text->text(),
                     QStringLiteral("127.0.0.45:27911 added to the favourites, and asked now."));
        QTRY_VERIFY(refreshed());
        const int row = shownRow(m_w->table(), QStringLiteral("127.0.0.45:27911"));
        QVERIFY(row >= 0);
        QCOMPARE(m_w->table()->model()->index(row, ServerTableModel::Name).data().toString(),
                 QStringLiteral("Added later"));
        QVERIFY(readFile(QStringLiteral("Zentrova.fav")).contains("127.0.0.45:27911\r\n"));
        QCOMPARE(m_w->table()->model()->rowCount(), 5);   // the others stay
        // Once more: asked again, not added twice.
        m_prompts->expectInput(QStringLiteral("Server address or name, with :port where it is not 27910:"),
                               QStringLiteral(" 127.0.0.45:27911 "));
        m_w->action(QStringLiteral("addServer"))->trigger();
        QTRY_COMPARE(m_w->statusLine()->text->text(),
                     QStringLiteral("127.0.0.45:27911 is a favourite already, and asked again."));
        QCOMPARE(readFile(QStringLiteral("Zentrova.fav")).count("127.0.0.45:27911\r\n127.0.0.45:27911\r\n"), 1);
        m_prompts->expectInput(QStringLiteral("Server address or name, with :port where it is not 27910:"),
                               QStringLiteral("10.0.0.1:99999"));
        m_prompts->expectStart(QStringLiteral("\"10.0.0.1:99999\" is no server address"));
        m_w->action(QStringLiteral("addServer"))->trigger();
        QVERIFY(m_prompts->script.isEmpty());
    }

    void menusOnRowsAndOnTheHeader()
    {
        select(QStringLiteral("127.0.0.42:27910"));
        const QPoint at = m_w->table()->visualRect(m_w->table()->currentIndex()).center();
        const QStringList rows = menuItems([&] { m_w->showRowMenu(at); }, m_w->rowMenuShown);
        QCOMPARE(
            rows,
            (QStringList{QStringLiteral("Connect"), QStringLiteral("Spectate"), QStringLiteral("-"),
                         QStringLiteral("Refresh selected"), QStringLiteral("Details"), QStringLiteral("-"),
                         QStringLiteral("Add favourite"), QStringLiteral("Remove favourite"),
                         QStringLiteral("Copy address"), QStringLiteral("-"), QStringLiteral("Count hops of selected"),
                         QStringLiteral("Remote console\u2026"), QStringLiteral("Forget remembered passwords")}));
        // The Menu key opens it too, for the current row.
        bool opened = false;
        m_w->rowMenuShown = [&](QMenu&) { opened = true; };
        // The Menu key reaches the focus widget as a context menu asked for by the keyboard.
        QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                       m_w->table()->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(m_w->table(), &fromKeyboard);
        QVERIFY(opened);
        m_w->rowMenuShown = nullptr;

        // Ctrl+F and Ctrl+L: the filter box and the list address, from the table.
        m_w->table()->setFocus();
        QTest::keyClick(m_w->table(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(m_w->sourcesBar()->quickFilter->hasFocus());
        QTest::keyClick(m_w->sourcesBar()->quickFilter, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(m_w->sourcesBar()->listUrl->hasFocus());

        // The header's menu hides and shows columns, kept over a restart.
        QStringList columns;
        m_w->columnMenuShown = [&](QMenu& menu) {
            for (QAction* a : menu.actions())
                if (a->text() == QStringLiteral("Version"))
                    a->setChecked(false);
            columns << QString::number(menu.actions().size());
        };
        m_w->showColumnMenu(QPoint(5, 5));
        QCOMPARE(columns, QStringList{QString::number(ServerTableModel::ColumnCount)});
        QVERIFY(m_w->table()->horizontalHeader()->isSectionHidden(ServerTableModel::Version));
        delete m_w;
        m_w = new BrowserWindow;
        QVERIFY(m_w->table()->horizontalHeader()->isSectionHidden(ServerTableModel::Version));
        QVERIFY(!m_w->table()->horizontalHeader()->isSectionHidden(ServerTableModel::Lock));
    }
};

QTEST_MAIN(TestJoin)
#include "test_join.moc"
