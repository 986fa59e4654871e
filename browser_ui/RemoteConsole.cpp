/*
 * Sends commands to a server's remote console and shows the answers, with the typed commands kept
 * for the arrow keys. send passes the password and command to the client, whose answered and
 * failed signals print the result and free the Send button again. The password box is filled from
 * the secret store, which may answer after the window has closed. CommandHistory holds the
 * commands and a position among them, moved by eventFilter.
 */
#include "RemoteConsole.h"
#include "about/HelpViewer.h"
#include <QAction>
#include "JoinFlow.h"
#include "launch/SecretStore.h"
#include "probe/RconClient.h"
#include <QCheckBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

void CommandHistory::add(const QString& command)
{
    // A repeated command moves to the end instead of being listed twice.
    m_commands.removeAll(command);
    m_commands.append(command);
    while (m_commands.size() > MaxCommands)
        m_commands.removeFirst();
    // The position one past the last command stands for the line being typed, so the next step
    // back gives the newest command.
    m_at = m_commands.size();
    m_typed.clear();
}

// Keeps the unfinished line when leaving it, then steps back, stopping at the oldest. After
// "status" and "map q2dm1", with "say" typed, it gives "map q2dm1", then "status", then "status"
// again; two calls of newer then give "map q2dm1" and "say".
QString CommandHistory::older(const QString& typed)
{
    if (m_at == m_commands.size())
        m_typed = typed;
    if (m_at > 0)
        --m_at;
    return m_at < m_commands.size() ? m_commands[m_at] : m_typed;
}

QString CommandHistory::newer()
{
    if (m_at < m_commands.size())
        ++m_at;
    return m_at < m_commands.size() ? m_commands[m_at] : m_typed;
}

RemoteConsole::RemoteConsole(const ServerEndpoint& server, const QString& name, SecretStore& store, QWidget* parent)
    : QDialog(parent),   // a window of its own to a screen reader, not a part of the browser's
      m_server(server),
      m_store(store),
      m_client(new RconClient(server, this)),
      m_password(new QLineEdit),
      m_remember(new QCheckBox(QStringLiteral("&Remember it"))),
      m_command(new QLineEdit),
      m_send(new QPushButton(QStringLiteral("&Send"))),
      m_output(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("remoteConsole"));
    // Closing deletes the window, so whatever may call back later has to check that it still
    // exists.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* help = new QAction(QStringLiteral("Help"), this);
    help->setShortcut(QKeySequence::HelpContents);
    connect(help, &QAction::triggered, this, [this] { HelpViewer::open(this, HelpTopic); });
    addAction(help);
    // Escape closes it, as it closes a dialog.
    auto* close = new QAction(QStringLiteral("Close"), this);
    close->setShortcut(Qt::Key_Escape);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
    setWindowTitle(QStringLiteral("Remote console \u2013 %1 (%2)").arg(name, server.toString()));
    m_password->setObjectName(QStringLiteral("rconPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(QStringLiteral("Remote console password"));
    m_remember->setObjectName(QStringLiteral("rememberRcon"));
    m_remember->setEnabled(false);   // until the store has answered
    m_command->setObjectName(QStringLiteral("rconCommand"));
    m_command->setAccessibleName(QStringLiteral("Command"));
    m_command->setPlaceholderText(QStringLiteral("status, map q2dm1, \u2026 (\u2191 for the last ones)"));
    // The arrow keys are caught here before the line edit handles them.
    m_command->installEventFilter(this);
    m_output->setObjectName(QStringLiteral("rconOutput"));
    m_output->setReadOnly(true);
    m_output->setAccessibleName(QStringLiteral("The server's answers"));
    m_output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Beyond this many lines the oldest are dropped, so a long session does not grow without end.
    m_output->setMaximumBlockCount(5000);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_remember);
    // A label of its own: one given to a row of several widgets would not go to the password box.
    auto* passwordLabel = new QLabel(QStringLiteral("&Password:"));
    passwordLabel->setBuddy(m_password);
    form->addRow(passwordLabel, passwordRow);
    layout->addLayout(form);
    layout->addWidget(m_output, 1);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(m_command, 1);
    commandRow->addWidget(m_send);
    layout->addLayout(commandRow);
    m_send->setDefault(true);
    connect(m_send, &QPushButton::clicked, this, &RemoteConsole::send);
    connect(m_command, &QLineEdit::returnPressed, this, &RemoteConsole::send);
    connect(m_client, &RconClient::answered, this, [this](const QString& text) {
        print(text);
        m_send->setEnabled(true);
    });
    connect(m_client, &RconClient::failed, this, [this](const QString& problem) {
        print(problem + QLatin1Char('\n'));
        m_send->setEnabled(true);
    });
    resize(640, 420);
    // Becomes null when the window is deleted. The callback holds this instead of `this`, as the
    // store may answer afterwards.
    QPointer<RemoteConsole> self(this);
    m_store.read(JoinFlow::key(QStringLiteral("rcon"), server.toString()), [self](const SecretStore::Read& kept) {
        if (!self)
            return;
        // The box stays disabled, which also keeps send from writing to the store; the tooltip and
        // the accessible description tell why.
        if (kept.status == SecretStore::Status::Unavailable) {
            self->m_remember->setToolTip((kept.problem.isEmpty() ? SecretStore::noStore() : kept.problem)
                                         + QStringLiteral(": the password is asked each time."));
            self->m_remember->setAccessibleDescription(self->m_remember->toolTip());
            return;
        }
        self->m_remember->setEnabled(true);
        if (kept.status == SecretStore::Status::Found) {
            self->m_keptPassword = kept.secret;
            // A password typed while the store was being read is left alone.
            if (self->m_password->text().isEmpty())
                self->m_password->setText(kept.secret);
            self->m_remember->setChecked(true);
        }
    });
}

void RemoteConsole::print(const QString& text)
{
    // appendPlainText starts a new paragraph itself, so one closing line break is taken off to
    // avoid an empty line. Text ending in two breaks still shows one.
    m_output->appendPlainText(text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text);
}

void RemoteConsole::send()
{
    const QString command = m_command->text().trimmed();
    QString problem;
    // When the client refuses, the reason is printed and the command stays in its box to be
    // corrected, outside the history.
    if (!m_client->send(m_password->text(), command, &problem)) {
        print(problem + QLatin1Char('\n'));
        return;
    }
    print(QStringLiteral("] ") + command);
    m_history.add(command);
    m_command->clear();
    // Disabled until the client reports an answer or a failure; both handlers in the constructor
    // enable it again.
    m_send->setEnabled(false);
    // Writes when the store has answered, the box is ticked and the password differs from the kept
    // one. Updating m_keptPassword first means later commands with the same password cause no
    // further write.
    if (m_remember->isEnabled() && m_remember->isChecked() && m_password->text() != m_keptPassword) {
        m_keptPassword = m_password->text();
        m_store.write(JoinFlow::key(QStringLiteral("rcon"), m_server.toString()), m_keptPassword);
    }
}

bool RemoteConsole::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_command && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up) {
            m_command->setText(m_history.older(m_command->text()));
            // True ends the handling here, so the line edit does not see the key as well.
            return true;
        }
        if (key == Qt::Key_Down) {
            m_command->setText(m_history.newer());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
