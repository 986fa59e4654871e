/*
 * Builds one button per favourite and shows a server's players when it is clicked. The constructor
 * reads the main window's favourites once, so later changes need a new launcher. Button, host text
 * and LauncherRecords entry share one index, which the click and the menu use to find the server.
 * A click resolves the host if it is a name, queries the server, and puts the reply into a reused
 * pop-up that placePopup sets beside the launcher. ShowLauncher has to run before that, as it
 * stores the panel edge placePopup reads.
 */
#include "frmLaunch.h"
#include "LaunchGame.h"
#include "widgets/Twips.h"
#include "widgets/UiFonts.h"
#include "state/AppSettings.h"
#include "widgets/MainControls.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "widgets/ListBox.h"
#include "state/IntervalTimer.h"
#include "state/Wait.h"
#include "net/DsSocket.h"
#include "net/ZentrovaMod.h"
#include "probe/Q2Query.h"
#include "probe/ServerStatus.h"
#include "serverlist/ServerAddress.h"
#include "tray/Iconize.h"
#include "tray/Topmost.h"
#include "tray/frmsrvpop.h"
#include <QCursor>
#include <QFrame>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

using namespace ZentrovaMod;

namespace {
constexpr int px(int twips) { return Twips::toPixelsRounded(twips); }
QFont smallFont() { return UiFonts::sans(6.75); }
}

frmLaunch::frmLaunch(ProgramState& state, MainControls& main, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_state(state),
      m_main(main)
{
    setObjectName(QStringLiteral("frmLaunch"));
    setAttribute(Qt::WA_DeleteOnClose);
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Command1 = new QPushButton(QStringLiteral("x"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFont(smallFont());
    Command1->setGeometry(px(1680), 0, px(255), px(255));
    Timer1 = new IntervalTimer(this);
    // cmdLaunch_Click hands this counter to the query, which measures its time limit with it.
    Timer1->onTick = [this] { ++m_ticks; };
    dsSocket1 = new DsSocket(DsSocket::Kind::Datagram, this);
    new Q2Query::Channel(m_state, *dsSocket1);   // the launcher tells no socket error
    mnupopup = new QMenu(QStringLiteral("popup"), this);
    mnuLaunch = mnupopup->addAction(QStringLiteral("&Launch"));
    mnuChat = mnupopup->addAction(QStringLiteral("&Chat"));
    connect(mnuLaunch, &QAction::triggered, this, &frmLaunch::mnuLaunch_Click);
    connect(mnuChat, &QAction::triggered, this, &frmLaunch::mnuChat_Click);
    connect(Command1, &QPushButton::clicked, this, &frmLaunch::Command1_Click);

    const int n = m_main.lbFav->count();
    // The design height already includes one button. Three favourites give 930 + 2 * 545 = 2020
    // twips, none gives 930 - 545 = 385.
    m_heightTwips = DesignHeightTwips + (n - 1) * ButtonStepTwips;
    setFixedSize(px(1935), px(m_heightTwips));
    Frame1->setGeometry(0, 0, px(1935), px(855 + (n - 1) * ButtonStepTwips));

    // One entry more than there are favourites, so the records are never empty, even without any.
    m_state.LauncherRecords.assign(static_cast<size_t>(std::max(n, 0)) + 1, ServerRecord{});
    for (int i = 0; i < n; ++i) {
        auto* b = new QPushButton(Frame1);
        b->setObjectName(QStringLiteral("cmdLaunch%1").arg(i));
        b->setFont(smallFont());
        b->setGeometry(px(120), px(240 + ButtonStepTwips * i), px(1695), px(495));
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QPushButton::clicked, this, [this, i] { cmdLaunch_Click(i); });
        // All buttons share one menu whose actions don't know where it was opened, so the index is
        // noted before the menu appears.
        connect(b, &QPushButton::customContextMenuRequested, this, [this, i, b](const QPoint& at) {
            LauncherIndex = i;
            mnupopup->popup(b->mapToGlobal(at));
        });
        cmdLaunch << b;

        const QString address = ListBox::text(m_main.lbFav, i);
        const QString description = ListBox::text(m_main.lbFavDesc, ListBox::itemData(m_main.lbFav, i));
        ServerRecord& r = m_state.LauncherRecords[i];
        // The name is brought to the record's fixed width, while the button below shows the
        // trimmed description, or the address when that is blank.
        r.name = ServerLine::fixed(description, ServerLine::NameWidth);
        ServerAddress::Entry e = ServerAddress::split(address);
        if (ServerAddress::portNumber(e.port) == 0)
            e.port = QString::number(AppSettings::DefaultQuakePort);   // "host:" and "host:0" too
        r.address = AddrToLong(e.host);
        r.port = ServerAddress::portNumber(e.port);
        m_hosts << e.host;
        const QString caption = TrimSpaces(description);
        b->setText(caption.isEmpty() ? address : caption);
        // The button is disabled rather than left out, so the indices of buttons, hosts and
        // records stay in step.
        if (ServerAddress::literal(e.host).isV6()) {
            // Four-byte records: its query would go to 0.0.0.0, which is this machine.
            b->setEnabled(false);
            b->setToolTip(QStringLiteral("An IPv6 server: the server browser asks it."));
        }
    }
}

void frmLaunch::cmdLaunch_Click(int i)
{
    // One exchange at a time: the main window's queries share the same values.
    if (m_busy || m_state.QueryBusy || i < 0 || i >= cmdLaunch.size())
        return;
    // Every way out below has to clear the flag; left set, it would make the launcher ignore all
    // later clicks.
    m_busy = true;
    ServerRecord& r = m_state.LauncherRecords[i];
    if (ServerAddress::isName(m_hosts[i])) {
        // A favourite written as a name is looked up first, so the query has an address to go to.
        dsSocket1->RemoteAddress = QStringLiteral("0.0.0.0");
        dsSocket1->RemoteHost = m_hosts[i];
        dsSocket1->setActionCode(DsSocket::Action::ResolveHost);
        r.address = AddrToLong(dsSocket1->RemoteAddress);
    }
    // Its own one-second timer and counter, five seconds at most.
    const bool replied = Q2Query::exchange(m_state, *dsSocket1, *Timer1, LongToAddr(r.address), r.port,
                                           Q2Query::StatusStage, 5, &m_ticks);
    // The program may have begun to close during the wait, and then no pop-up should be opened
    // even if a reply came.
    if (!replied || Wait::closing()) {
        m_busy = false;
        return;
    }
    // The QPointer turns null when the pop-up is destroyed, so a new one is made then and an
    // existing one is reused.
    if (!popup)
        popup = new frmsrvpop(this);   // "x" closes both
    // Taken as a local copy, because the main window's queries use the same Text2.
    const QString reply = m_state.Text2;
    const QString caption = ServerStatus::launcherCaption(reply, cmdLaunch[i]->text());
    // Button and record change together, since mnuLaunch_Click asks its question with the record's
    // name.
    if (caption != cmdLaunch[i]->text()) {
        r.name = ServerLine::fixed(caption, ServerLine::NameWidth);
        cmdLaunch[i]->setText(caption);
    }
    popup->setWindowTitle(cmdLaunch[i]->text());
    popup->Text1->setPlainText(QStringLiteral("PLAYER STATUS:\r\n") + ServerStatus::playerLines(reply));
    placePopup(i);
    popup->show();
    m_busy = false;
}

// Lines the pop-up's top up with the clicked button and moves it up if it would pass the bottom of
// the work area. With the button at 800, a height of 300 and a bottom of 1000, the top becomes
// 700. The button's y counts from Frame1, which sits at the window's origin, so adding y() gives
// screen coordinates.
void frmLaunch::placePopup(int i)
{
    const Iconize::Rect work = Iconize::workArea(screen());
    const QSize size = popup->frameGeometry().size();
    const int buttonTop = cmdLaunch[i]->y();
    int top = y() + buttonTop;
    if (top + size.height() > work.bottom)
        top = work.bottom - size.height();
    // Without a known panel edge the pop-up keeps its horizontal position.
    int left = popup->x();
    const QString& edge = m_state.TaskbarEdgeText;
    if (edge == QLatin1String("LEFT"))
        left = x() + size.width();
    else if (!edge.isEmpty())
        left = x() - size.width();
    popup->move(left, top);
}

void frmLaunch::mnuLaunch_Click()
{
    // The index starts at 0, which is out of range when there are no favourites.
    if (LauncherIndex < 0 || LauncherIndex >= cmdLaunch.size())
        return;
    const ServerRecord& r = m_state.LauncherRecords[LauncherIndex];
    GameLaunch::LaunchGame(m_state, this, GameLaunch::target(r), QStringLiteral("Launch to Server?\n") + r.name);
}

void frmLaunch::mnuChat_Click() { prompts().ok(this, QStringLiteral("Development not completed.")); }

void frmLaunch::Command1_Click()
{
    if (popup)
        popup->close();
    // The launcher deletes itself on close, so nothing may use it after this call.
    close();
}

void frmLaunch::ShowLauncher(frmLaunch& launcher, ProgramState& state, const QRect& trayIcon)
{
    const QScreen* screen = launcher.screen();
    const Iconize::Rect bar = Iconize::GetTaskbarRect(screen);
    const Iconize::Rect work = Iconize::workArea(screen);
    // Kept in the state because placePopup needs the same edge later, when a button is clicked.
    state.TaskbarEdgeText = Iconize::TaskbarEdge(bar);
    const QSize size = launcher.frameGeometry().size();
    if (state.TaskbarEdgeText.isEmpty())
        launcher.move(Iconize::launcherBeside(trayIcon, QCursor::pos(screen), work, size));   // not the top left corner
    else
        launcher.move(Iconize::launcherPosition(state.TaskbarEdgeText, work, size, launcher.pos()));
    Iconize::SetTopmost(&launcher);
    launcher.activateWindow();
}
