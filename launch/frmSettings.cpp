/*
 * Lets the player type the path of the game program, checks it, and keeps it both on disk and in
 * the running program's state. The constructor builds the fixed layout and fills the field from
 * the line saved earlier; Command1_Click then does the checking and saving. The dialog ends in
 * Accepted after a successful save, or in Rejected, which changes nothing.
 */
#include "widgets/UiFonts.h"
#include "state/ProgramFiles.h"
#include "frmSettings.h"
#include "GameLaunch.h"
#include "state/AppSettings.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "net/ZentrovaMod.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "state/AtomicFile.h"

frmSettings::frmSettings(ProgramState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_state(state)
{
    setObjectName(QStringLiteral("frmSettings"));
    setFont(UiFonts::ui());
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);
    setFixedSize(270, 123);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(105, 20, 157, 22);
    Label1 = new QLabel(QStringLiteral("Path to Quake 2"), this);
    Label1->setGeometry(8, 22, 95, 18);
    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(16, 84, 80, 26);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(174, 84, 80, 26);
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    connect(Command1, &QPushButton::clicked, this, &frmSettings::Command1_Click);
    // Calls done() directly because reject() is overridden to do nothing: routed through reject(),
    // this button would leave the dialog open, just as Escape does.
    connect(Command2, &QPushButton::clicked, this, [this] { done(Rejected); });

    if (const auto line = GameLaunch::settingsLine())
        Text1->setText(*line);
}

void frmSettings::Command1_Click()
{
    const QString text = Text1->text();
    if (!GameLaunch::looksLikeQuake(text) || !ZentrovaMod::FileExists(ZentrovaMod::TrimSpaces(text))) {
        prompts().ok(this, QStringLiteral("Didn't find QUAKE2.EXE"));
        return;
    }
    // Replaced through a temporary file: a failed write leaves the old setting whole.
    if (const WriteResult w = AtomicFile::write(ProgramFiles::GamePath, text.toLatin1() + "\r\n"); !w.ok()) {
        prompts().ok(this,
                     QStringLiteral("Could not save the settings to ") + ProgramFiles::GamePath + QStringLiteral(": ")
                         + w.reason(),
                     Prompts::Icon::Exclamation);
        return;
    }
    // Reached only once the file is written, so a failed save leaves the running program on its
    // old path, and the dialog stays open for another try.
    m_state.GamePath = ZentrovaMod::TrimSpaces(text);
    done(Accepted);
}
