/*
 * Starts the game for a server, first finding the password the server asks for. join goes straight
 * to start when none is needed; otherwise it reads the secret store, and its callback goes on to
 * start with the kept password or to ask, which prompts the player and then calls start. The files
 * that carry passwords to the game are tracked in m_handed until they are removed. forget clears
 * what the store keeps for an address.
 */
#include "JoinFlow.h"
#include "launch/JoinConfig.h"
#include "launch/JoinPassword.h"
#include <QTimer>
#include "launch/SecretStore.h"
#include "probe/ProbeEngine.h"
#include "widgets/Prompts.h"

JoinFlow::JoinFlow(SecretStore& store, BrowserActions::Game& game, QWidget* parent)
    : QObject(parent),
      m_store(store),
      m_game(game),
      m_parent(parent)
{
}

JoinFlow::~JoinFlow() { JoinConfig::remove(m_handed); }

void JoinFlow::join(const ProbeResult& server, bool spectate, const std::function<void(const QString&)>& said)
{
    const QString address = server.address();
    const bool answered = server.state == ProbeResult::State::Answered;
    // The summary is read after an answer and not otherwise: a server that has not answered counts
    // as asking for no password, and the game starts at once.
    const int needs = answered ? server.summary().needPass : 0;
    // Playing and spectating have a flag each, so a server that protects just its spectator places
    // does not hold up a player.
    const bool asks = needs & (spectate ? StatusReply::Summary::SpectatorPassword : StatusReply::Summary::PlayPassword);
    GameLaunch::Join join;
    join.spectate = spectate;
    if (!asks) {
        start(address, join, QString(), said);
        return;
    }
    const QString name = server.summary().name.isEmpty() ? address : server.summary().name;
    // The class name is needed here: the local variable already hides the method of the same name.
    const QString key = JoinFlow::key(spectate ? QStringLiteral("spectate") : QStringLiteral("join"), address);
    // Everything is captured by value, since the answer may come after join has returned. mutable
    // lets the callback put the password into its own copy of join.
    m_store.read(key, [this, name, address, key, spectate, join, said](const SecretStore::Read& kept) mutable {
        if (!m_parent)
            return;   // the window closed meanwhile
        if (kept.status == SecretStore::Status::Found) {
            (spectate ? join.spectatorPassword : join.password) = kept.secret;
            start(address, join, QStringLiteral(" with the remembered password"), said);
            return;
        }
        // NotFound means the store works but holds nothing for this key. With any status other
        // than Found and NotFound the player can still join, but cannot choose to keep the
        // password.
        const bool canRemember = kept.status == SecretStore::Status::NotFound;
        const QString whyNot = canRemember ? QString()
                                           : (kept.problem.isEmpty() ? SecretStore::noStore() : kept.problem)
                + QStringLiteral(", so the password cannot be kept: it is asked each time.");
        ask(name, address, key, join, canRemember, whyNot, said);
    });
}

void JoinFlow::ask(const QString& name, const QString& address, const QString& key, GameLaunch::Join join,
                   bool canRemember, const QString& whyNot, const std::function<void(const QString&)>& said)
{
    const bool spectate = join.spectate;
    PasswordRequest request;
    request.text = QStringLiteral("%1 (%2) asks for a password to %3.")
                       .arg(name, address, spectate ? QStringLiteral("spectate") : QStringLiteral("join"));
    request.caption = spectate ? QStringLiteral("Spectate") : QStringLiteral("Join server");
    request.canRemember = canRemember;
    request.whyNotRemembered = whyNot;
    // No value means the prompt was given up, which is not the same as an empty password.
    const std::optional<PasswordAnswer> answer = prompts().password(m_parent, request);
    if (!answer) {
        said(QStringLiteral("Not joined: no password given for %1.").arg(address));
        return;
    }
    // Checked before anything is started or stored, so a password the game cannot be given never
    // reaches the secret store from here.
    if (const QString problem = JoinPassword::problem(answer->password); !problem.isEmpty()) {
        prompts().ok(m_parent, problem, Prompts::Icon::Exclamation);
        said(QStringLiteral("Not joined: the password cannot be given to the game."));
        return;
    }
    (spectate ? join.spectatorPassword : join.password) = answer->password;
    // The game does not wait for the store: a failed write is told afterwards and leaves the join
    // as it is.
    start(address, join, QString(), said);
    if (answer->remember) {
        m_store.write(key, answer->password, [said](bool ok, const QString& problem) {
            if (!ok)
                said(QStringLiteral("The password could not be kept: ") + problem);
        });
    }
}

void JoinFlow::start(const QString& address, const GameLaunch::Join& join, const QString& how,
                     const std::function<void(const QString&)>& said)
{
    QStringList handed;
    const QString started = BrowserActions::connect(address, m_game, m_parent, join, &handed);
    if (!handed.isEmpty()) {
        // The game reads them at its start; they go after a minute, or with this window.
        m_handed += handed;
        // With this object as the timer's context, the call is dropped if the object goes first,
        // and the destructor removes the files instead. Taking the names out of m_handed keeps the
        // destructor from handling them again.
        QTimer::singleShot(JoinConfig::KeepMs, this, [this, handed] {
            JoinConfig::remove(handed);
            for (const QString& f : handed)
                m_handed.removeAll(f);
        });
    }
    if (started.isEmpty())
        return;
    if (played)
        played(address);
    // The text for playing is kept and `how` goes in before its last character: "Started." becomes
    // "Started with the remembered password." The text for spectating is built anew, with its full
    // stop added last.
    QString words = started;
    if (join.spectate)
        words = QStringLiteral("Quake 2 started to spectate on %1").arg(address) + how + QLatin1Char('.');
    else if (!how.isEmpty())
        words.insert(words.size() - 1, how);   // before the full stop
    said(words);
}

void JoinFlow::forget(const QString& address, const std::function<void(const QString&)>& said)
{
    // Shared by the three callbacks, which may outlive this call. The count starts at 3 before the
    // first request, so the one result is told when the last callback brings it to 0, and a single
    // failure is enough to report failure.
    auto left = std::make_shared<int>(3);
    auto failed = std::make_shared<bool>(false);
    for (const char* kind : {"join", "spectate", "rcon"})
        m_store.forget(key(QString::fromLatin1(kind), address), [left, failed, said, address](bool ok) {
            *failed |= !ok;
            if (--*left == 0)
                said(*failed ? QStringLiteral("The secret store could not forget the passwords of %1.").arg(address)
                             : QStringLiteral("Passwords of %1 forgotten.").arg(address));
        });
}
