/*
 * Builds the classic main window in code and ties its buttons, menus and timers to the classes
 * that refresh, probe and launch servers. The constructor makes the controls, then the menus, then
 * the objects that work on them; Form_Load follows before the window is shown and runs the splash.
 * The handlers are short and hand on m_state and m_c, the data and controls shared with those
 * classes. CancelFlag and the enabled state of the Cancel button together decide whether the
 * window may close. Secondary windows are held in QPointers, which turn null when such a window is
 * deleted.
 */
#include "frmZentrova.h"
#include "about/HelpViewer.h"
#include "about/frmSplash.h"
#include "browser_ui/BrowserWindow.h"
#include "browser_ui/SourcesBar.h"
#include "net/ZentrovaMod.h"
#include "state/AppSettings.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "widgets/ListBox.h"
#include "state/IntervalTimer.h"
#include "state/Wait.h"
#include "favorites/FavoritesStore.h"
#include "favorites/ListFileCommands.h"
#include "favorites/frmFavorites.h"
#include "launch/LaunchGame.h"
#include "launch/frmLaunch.h"
#include "launch/frmSettings.h"
#include "matcher/frmMatch.h"
#include "net/DsSocket.h"
#include "widgets/ListBoxWidget.h"
#include "widgets/Twips.h"
#include "widgets/UiFonts.h"
#include "net/EchoService.h"
#include "net/IcmpEcho.h"
#include "probe/HopCount.h"
#include "probe/Q2Query.h"
#include "probe/RefreshRun.h"
#include "probe/ServerStatus.h"
#include "serverlist/ListDownload.h"
#include "tray/TrayMode.h"

#include <QAction>
#include <QKeyEvent>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

// Stays outside the namespaces: the macro declares an external function, and inside a namespace
// that name would not match the one the resource file defines, so linking would fail.
static void initResources() { Q_INIT_RESOURCE(resources); }   // the icons live in a static library

namespace {
// Gives whole pixels, so an amount in pixels is added to the result of a call and not to its
// argument.
constexpr int twips(int t) { return Twips::toPixels(t); }

}

frmZentrova::frmZentrova(ProgramState& state, QWidget* parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                      | Qt::WindowCloseButtonHint),
      m_state(state)
{
    initResources();
    setObjectName(QStringLiteral("frmZentrova"));
    setWindowTitle(AppSettings::WindowCaption);
    setWindowIcon(QIcon(QStringLiteral(":/icons/zentrova.svg")));
    // Both builders run before the rest of the constructor, because the topic table below reads
    // the control and action pointers they set. The state is kept by reference and has to outlive
    // the window.
    buildControls();
    buildMenus();

    m_c.Timer1 = new IntervalTimer(this);
    m_c.Timer1->onTick = [this] { ++m_state.SecondsCount; };
    Timer2 = new IntervalTimer(this);
    Timer2->onTick = [this] { ++m_state.SplashCount; };
    Timer3 = new IntervalTimer(this);
    // The tick records a single click and sets its own interval back to 0. No interval is set
    // here: the timer is handed to TrayMode below.
    Timer3->onTick = [this] {
        m_state.TrayState = TrayClick::Single;
        Timer3->setInterval(0);
    };

    // The sockets come before the two objects that follow, since the query channel is given
    // dsSocket2 by dereferencing the pointer.
    m_c.dsSocket1 = new DsSocket(DsSocket::Kind::Stream, this);
    m_c.dsSocket2 = new DsSocket(DsSocket::Kind::Datagram, this);
    m_download = new ListDownload(m_state, m_c, this);
    m_queryChannel = new Q2Query::Channel(m_state, *m_c.dsSocket2, [this](int number, const QString& description) {
        prompts().ok(this, QString::number(number) + description, QStringLiteral("Socket 2!"));
    });

    m_tray = new TrayMode(m_state, this, *Timer3, windowIcon());
    m_tray->showLauncher = [this] { showLauncher(); };

    // Context help: F1 opens the help at the topic of the focused control or highlighted menu item.
    const std::pair<QObject*, int> topics[] = {
        {mnufileload, 22},    {mnufilesave, 23},  {mnuExit, 24},
        {mnuFavorites, 26},   {mnuupdmaster, 27}, {m_c.mnuPing->menuAction(), 29},
        {m_c.mnuqp[0], 29},   {m_c.mnuqp[1], 29}, {m_c.Command2, 14},
        {m_c.Command8, 14},   {m_c.cmAddFav, 16}, {m_c.Command7, 12},
        {m_c.Text4, 18},      {m_c.txTTL, 18},    {m_c.lbReturn, 11},
        {m_c.txIPAddress, 2}, {m_c.Text1, 17},    {m_c.Command6, 8},
        {m_c.Command1, 13}};
    // The number is stored as a dynamic property, which HelpViewer::topicOf() reads back when F1
    // is pressed. Controls may share a topic: both refresh buttons have 14, and the ping menu and
    // its two items have 29.
    for (const auto& [object, topic] : topics)
        object->setProperty(HelpViewer::TopicProperty, topic);
    // This menu is a local variable in buildMenus(), so it is looked up by object name; renaming
    // it there would silently lose the topic. The number goes on the menu's action because that is
    // what eventFilter() asks, both for an open menu with no item highlighted and for the title in
    // the menu bar.
    if (QMenu* options = findChild<QMenu*>(QStringLiteral("mnuOptions")))
        options->menuAction()->setProperty(HelpViewer::TopicProperty, 25);
    // Installed on the application, not on this window, because an open menu is a window of its
    // own and receives its key presses itself. closeEvent() takes the filter off again.
    qApp->installEventFilter(this);

    IcmpEcho::setUnavailableHandler(
        [this](const QString& text) { prompts().ok(this, text, Prompts::Icon::Exclamation); });
}

// The handler is static and captures this window, so it is cleared here; a later call would
// otherwise reach a destroyed object.
frmZentrova::~frmZentrova() { IcmpEcho::setUnavailableHandler(nullptr); }

// Places the controls at fixed positions without a layout, so a longer text or a larger font does
// not move its neighbours. Later steps lean on earlier ones: Label14 takes its height from Label7,
// and placeHeadings() needs the list and the headings to exist.
void frmZentrova::buildControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("client"));
    // The fixed size of the client area, together with the menu bar, gives the size hint to which
    // Form_Load() locks the window.
    central->setFixedSize(twips(10110), twips(6765));
    // Set before the children are made: label() sizes each text at once, using the font it
    // inherits from here.
    central->setFont(UiFonts::ui());
    setCentralWidget(central);
    m_c.window = this;

    auto label = [central](const char* name, const QString& text, int x, int y) {
        auto* l = new QLabel(text, central);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->move(twips(x), twips(y));
        l->adjustSize();
        return l;
    };
    auto lineEdit = [central](const char* name, const QString& text, int x, int y, int w) {
        auto* e = new QLineEdit(text, central);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(twips(x), twips(y), twips(w), twips(315));
        return e;
    };
    // The buttons made here share one row and one size, so callers give only the left edge. Steps
    // of 1140 leave a gap of 45 twips: the button at 180 ends at 1275 and the next begins at 1320.
    auto button = [central](const char* name, const QString& text, const QString& tip, int x) {
        auto* b = new QPushButton(text, central);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setGeometry(twips(x), twips(3660), twips(1095), twips(375));
        return b;
    };
    auto hiddenList = [this](const char* name) {
        auto* l = new QListWidget(this);
        l->setObjectName(QLatin1String(name));
        // Each stored list line selects the last line; with accessibility on that lays the list
        // out, which must not cost a pass over every line.
        l->setUniformItemSizes(true);
        l->hide();
        return l;
    };

    Label1 = label("Label1", QStringLiteral("Server IP:"), 120, 180);
    m_c.txIPAddress = lineEdit("txIPAddress", QStringLiteral("200.200.200.100"), 960, 120, 2895);
    m_c.txIPAddress->setEnabled(false);
    Label4 = label("Label4", QStringLiteral("Location of List"), 4080, 180);
    m_c.Text1 = new QComboBox(central);
    m_c.Text1->setObjectName(QStringLiteral("Text1"));
    m_c.Text1->setEditable(true);
    // Pressing Enter on a typed address does not add it to the drop-down, which keeps the entries
    // that Form_Load() puts in.
    m_c.Text1->setInsertPolicy(QComboBox::NoInsert);
    m_c.Text1->setGeometry(twips(5280), twips(120), twips(4635), twips(315));
    m_c.Text1->setEditText(AppSettings::DefaultListUrl);
    m_c.Text1->setToolTip(QStringLiteral("Location of server list"));
    Label5 = label("Label5", QStringLiteral("Ping Limit:"), 180, 540);
    m_c.Text4 = lineEdit("Text4", QStringLiteral("230"), 960, 480, 615);
    m_c.Text4->setToolTip(QStringLiteral("Maximum ping to accept in list"));
    Label3 = label("Label3", QStringLiteral("Time To Live ((TTL) :"), 1740, 480);
    m_c.txTTL = lineEdit("txTTL", QStringLiteral("90"), 3540, 480, 615);
    m_c.txTTL->setToolTip(QStringLiteral("Maximum Number of Hops before giving up."));

    // The position is in twips, but the height of 2 is in pixels, enough for the sunken line's
    // dark and light edge.
    auto rule = [central](const char* name, int y) {
        auto* line = new QFrame(central);
        line->setObjectName(QLatin1String(name));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(0, twips(y), twips(10110), 2);
    };
    rule("Line1", 1080);
    rule("Line2", 6240);

    Label6 = label("Label6", QStringLiteral("Server Information:"), 180, 1140);
    QFont bold = Label6->font();
    bold.setBold(true);
    Label6->setFont(bold);
    // label() measured the text in the regular font; without a second measurement the wider bold
    // text could be cut off.
    Label6->adjustSize();

    m_c.Shape1 = new QFrame(central);
    m_c.Shape1->setObjectName(QStringLiteral("Shape1"));
    m_c.Shape1->setFrameShape(QFrame::Box);
    m_c.Shape1->setGeometry(twips(3300), twips(1140), twips(3795), twips(255));
    m_c.Shape1->hide();
    // Covers the same rectangle as Shape1 and, being created after it, is drawn above it when both
    // are shown.
    m_c.Shape2 = new QFrame(central);
    m_c.Shape2->setObjectName(QStringLiteral("Shape2"));
    m_c.Shape2->setAutoFillBackground(true);
    m_c.Shape2->setStyleSheet(QStringLiteral("background-color: red;"));
    m_c.Shape2->setGeometry(twips(3300), twips(1140), twips(3795), twips(255));
    m_c.Shape2->hide();

    Label7 = label("Label7", QStringLiteral("List Count:"), 7440, 1140);
    m_c.Label14 = label("Label14", QString(), 8640, 1140);
    m_c.Label14->setFont(bold);
    m_c.Label14->setForegroundRole(QPalette::Highlight);
    // An empty label has been sized to almost nothing, so it gets an explicit width here; text set
    // later would not widen it.
    m_c.Label14->resize(twips(1275), Label7->height());

    m_c.List1 = new ListBoxWidget(central);
    m_c.List1->setObjectName(QStringLiteral("List1"));
    // A fixed-width font is what lets the headings line up: placeHeadings() works out columns by
    // counting characters of this font.
    m_c.List1->setFont(UiFonts::fixed());
    m_c.List1->setGeometry(twips(180), twips(1680), twips(9735), twips(1950));
    m_c.List1->setUniformItemSizes(true);

    Label10 = label("Label10", QStringLiteral("Ping"), 180, 1440);
    Label12 = label("Label12", QStringLiteral("Address"), 900, 1440);
    Label11 = label("Label11", QStringLiteral("Name"), 3480, 1440);
    m_c.lbHops = label("lbHops", QStringLiteral("Hops"), 6600, 1440);
    m_c.lbHops->hide();
    Label8 = label("Label8", QStringLiteral("Version"), 7200, 1440);
    Label13 = label("Label13", QStringLiteral("Map"), 8040, 1440);
    Label9 = label("Label9", QStringLiteral("Use/Cap"), 9180, 1440);
    // Comes after the list has its font and geometry. The left edges given to the headings above
    // are replaced here, while their heights in the window stay.
    placeHeadings();

    m_c.Command2 = button("Command2", QStringLiteral("Refresh List"), QStringLiteral("Refresh Server List"), 180);
    m_c.Command8 = button("Command8", QStringLiteral("Fav Refresh"), QStringLiteral("Refresh Favs List Only"), 1320);
    m_c.Command1 = button("Command1", QStringLiteral("Cancel"), QStringLiteral("Cancel Refresh"), 2460);
    // This enabled state is more than looks: List1_Click() and closeEvent() read it together with
    // CancelFlag. Code that switches the button changes whether Server Info can be enabled and
    // whether the window can close.
    m_c.Command1->setEnabled(false);
    // The geometry set next widens the button by 16 pixels to the left only. Its right edge stays
    // put, so the gap to Count Hops is unchanged.
    m_c.cmAddFav = button("cmAddFav", QStringLiteral("Add to Favorites"), QStringLiteral("Add Server to Favorites"),
                          6660);
    // its caption is the longest
    m_c.cmAddFav->setGeometry(twips(6660) - 16, twips(3660), twips(1095) + 16, twips(375));
    m_c.cmAddFav->setEnabled(false);
    m_c.Command7 = button("Command7", QStringLiteral("Count Hops"), QStringLiteral("Do traceroute on server."), 7800);
    m_c.Command7->setEnabled(false);
    m_c.Command6 = button("Command6", QStringLiteral("Server Info"), QStringLiteral("Show Server Info"), 8940);
    m_c.Command6->setEnabled(false);

    Label2 = label("Label2", QStringLiteral("Return Information :"), 180, 4260);
    m_c.lbReturn = new ListBoxWidget(central);
    m_c.lbReturn->setObjectName(QStringLiteral("lbReturn"));
    m_c.lbReturn->setGeometry(twips(180), twips(4500), twips(9735), twips(1620));
    m_c.lbReturn->setUniformItemSizes(true);

    m_c.Statusbar = new QLabel(QStringLiteral(" "), central);
    m_c.Statusbar->setObjectName(QStringLiteral("Statusbar"));
    m_c.Statusbar->setTextFormat(Qt::PlainText);
    m_c.Statusbar->setFrameShape(QFrame::Panel);
    m_c.Statusbar->setFrameShadow(QFrame::Sunken);
    m_c.Statusbar->setGeometry(twips(180), twips(6360), twips(9735), twips(315));
    QFont statusFont = UiFonts::ui();   // MS Sans Serif 9.75 pt: the sans family at that size
    statusFont.setPointSizeF(9.75);
    m_c.Statusbar->setFont(statusFont);

    m_c.lbHost = hiddenList("lbHost");
    m_c.lbFav = hiddenList("lbFav");
    m_c.lbFavDesc = hiddenList("lbFavDesc");

    setTabOrder(m_c.Command2, m_c.Command8);
    m_c.Command2->setFocus();

    connect(m_c.Command1, &QPushButton::clicked, this, &frmZentrova::Command1_Click);
    connect(m_c.Command2, &QPushButton::clicked, this, &frmZentrova::Command2_Click);
    connect(m_c.Command8, &QPushButton::clicked, this, &frmZentrova::Command8_Click);
    connect(m_c.Command6, &QPushButton::clicked, this, &frmZentrova::Command6_Click);
    connect(m_c.cmAddFav, &QPushButton::clicked, this, &frmZentrova::cmAddFav_Click);
    connect(m_c.Command7, &QPushButton::clicked, this, &frmZentrova::Command7_Click);
    connect(m_c.List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    // The arrow keys select a row as a click does.
    connect(m_c.List1, &QListWidget::currentRowChanged, this, [this](int row) {
        // A cleared list reports row -1, and code that fills the list can change the current row
        // while the focus is elsewhere. Neither counts as a choice by the user.
        if (row >= 0 && m_c.List1->hasFocus())
            List1_Click();
    });
    connect(m_c.List1, &QListWidget::itemDoubleClicked, this, [this] { List1_DblClick(); });
}

// Moves the headings over the columns of the list. List and headings have the same parent, so
// their horizontal positions can be compared directly.
void frmZentrova::placeHeadings()
{
    // Over character positions 1, 7, 32, 62, 68, 75 and 86 of the list's fixed-width lines.
    // The exact advance: a character width rounded to whole pixels drifts by several pixels
    // over 85 characters.
    const QFontMetricsF fm(m_c.List1->font());
    const qreal charWidth = fm.horizontalAdvance(QLatin1Char('0'));
    // The left edge of the text inside a row: the list's frame, then the margin that the standard
    // item delegate leaves before text, which is the style's focus margin plus one pixel.
    const int textLeft = m_c.List1->x() + m_c.List1->frameWidth()
        + m_c.List1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_c.List1) + 1;
    const std::pair<QLabel*, int> headings[] = {{Label10, 1}, {Label12, 7},  {Label11, 32}, {m_c.lbHops, 62},
                                                {Label8, 68}, {Label13, 75}, {Label9, 86}};
    // Positions count from 1, so position 1 lands on the text edge itself. Rounding happens once,
    // after multiplying: at 7.2 pixels a character, position 86 lies 85 * 7.2 = 612 pixels to the
    // right, where a width rounded to 7 would give 595.
    for (const auto& [l, pos] : headings)
        l->move(textLeft + qRound((pos - 1) * charWidth), l->y());
}

void frmZentrova::buildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    mnufileload = file->addAction(QStringLiteral("&Load"));
    mnufileload->setObjectName(QStringLiteral("mnufileload"));
    mnufilesave = file->addAction(QStringLiteral("&Save"));
    mnufilesave->setObjectName(QStringLiteral("mnufilesave"));
    connect(mnufileload, &QAction::triggered, this, &frmZentrova::mnufileload_Click);
    connect(mnufilesave, &QAction::triggered, this, &frmZentrova::mnufilesave_Click);
    file->addSeparator();
    mnuExit = file->addAction(QStringLiteral("&Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    // Exit goes through closeEvent(), so it is refused under the same condition as the window's
    // close button.
    connect(mnuExit, &QAction::triggered, this, &QWidget::close);

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("mnuOptions"));
    mnuFavorites = options->addAction(QStringLiteral("&Favorites"));
    mnuFavorites->setObjectName(QStringLiteral("mnuFavorites"));
    connect(mnuFavorites, &QAction::triggered, this, &frmZentrova::mnuFavorites_Click);
    options->addSeparator();
    mnuupdmaster = options->addAction(QStringLiteral("Update Master List"));
    mnuupdmaster->setObjectName(QStringLiteral("mnuupdmaster"));
    connect(mnuupdmaster, &QAction::triggered, this, &frmZentrova::mnuupdmaster_Click);
    options->addSeparator();
    m_c.mnuPing = options->addMenu(QStringLiteral("&Ping"));
    m_c.mnuPing->setObjectName(QStringLiteral("mnuPing"));
    m_c.mnuqp[0] = m_c.mnuPing->addAction(QStringLiteral("&Quick Ping"));
    m_c.mnuqp[1] = m_c.mnuPing->addAction(QStringLiteral("&Regular Ping"));
    // The two items are not in an exclusive group; mnuqp_Click() keeps exactly one of them
    // checked, and the line after the loop sets the starting choice.
    for (int i = 0; i < 2; ++i) {
        m_c.mnuqp[i]->setObjectName(QStringLiteral("mnuqp%1").arg(i));
        m_c.mnuqp[i]->setCheckable(true);
        connect(m_c.mnuqp[i], &QAction::triggered, this, [this, i] { mnuqp_Click(i); });
    }
    m_c.mnuqp[0]->setChecked(true);
    options->addSeparator();
    mnuSettings = options->addAction(QStringLiteral("Settings"));
    mnuSettings->setObjectName(QStringLiteral("mnuSettings"));
    connect(mnuSettings, &QAction::triggered, this, &frmZentrova::mnuSettings_Click);
    options->addSeparator();
    // Beside the classic window: the concurrent browser over the same lists and favourites.
    mnuBrowser = options->addAction(QStringLiteral("Server &Browser"));
    mnuBrowser->setObjectName(QStringLiteral("mnuBrowser"));
    mnuBrowser->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(mnuBrowser, &QAction::triggered, this, &frmZentrova::openBrowser);

    mnuIconize = bar->addAction(QStringLiteral("&Iconize"));
    mnuIconize->setObjectName(QStringLiteral("mnuIconize"));
    connect(mnuIconize, &QAction::triggered, this, &frmZentrova::mnuIconize_Click);

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    mnuContents = help->addAction(QStringLiteral("Contents"));
    mnuContents->setObjectName(QStringLiteral("mnuContents"));
    mnuabout = help->addAction(QStringLiteral("About"));
    mnuabout->setObjectName(QStringLiteral("mnuabout"));
    connect(mnuContents, &QAction::triggered, this, &frmZentrova::mnuContents_Click);
    connect(mnuabout, &QAction::triggered, this, &frmZentrova::mnuabout_Click);
}

// Blocks until the splash has had its time, then loads the saved data and fixes the window's size
// and place. The caller shows the window afterwards.
void frmZentrova::Form_Load()
{
    m_c.Timer1->setInterval(1000);
    if (m_splashAtStart) {
        mnuabout_Click();   // the same window serves as splash and About box
        Timer2->setInterval(1000);
    }
    m_state.QueryStage = 1;
    m_c.Text1->addItem(AppSettings::DefaultListUrl);
    m_c.Text1->addItem(AppSettings::MasterRootUrl);
    // Adding the first item to an empty combo box selects it and rewrites the edit field. An
    // address from the command line therefore has to be set after this method, as main() does.
    m_c.Text1->setEditText(AppSettings::DefaultListUrl);
    if (m_splashAtStart) {
        // Timer2 raises SplashCount once a second, so counting from 0 the wait ends at the second
        // tick. Closing the splash early sets the count to 5, which ends the wait too.
        Wait::waitWhile([this] { return m_state.SplashCount < 2; });
        // The pointer is null if the user has already closed the splash, since closing deletes it.
        if (m_splash)
            m_splash->close();
    }
    FavoritesStore::LoadFavorites(m_c);
    GameLaunch::LoadGamePath(m_state);
    adjustSize();
    setFixedSize(sizeHint());
    // Centres within the part of the screen that panels and task bars leave free. It follows the
    // resize, because the offset is half of the final size.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

// Only raises the flag and stops nothing itself. From then on closeEvent() lets the window close,
// even if the Cancel button is still enabled.
void frmZentrova::Command1_Click() { m_state.CancelFlag = 1; }

// The run is a temporary that ends with this statement, so nothing may keep a pointer to it once
// run() has returned.
void frmZentrova::Command2_Click() { RefreshRun(m_state, m_c, *m_download, *newEchoService()).run(); }

void frmZentrova::Command8_Click()
{
    // Set before the call, because the run happens inside it; apart from this flag both refresh
    // buttons take the same path.
    m_state.FavOnly = true;
    Command2_Click();
}

void frmZentrova::Command6_Click() { ServerStatus::showForSelection(m_state, m_c); }

// When nothing was added the result is empty and the open window's lists are left alone.
void frmZentrova::cmAddFav_Click()
{
    // An open favourites window works on a copy that its "Close" saves: the new entry joins it
    // there too, or that save would drop it.
    if (const auto added = FavoritesStore::addFromSelection(m_state, m_c); added && m_favorites)
        FavoritesStore::appendPair(m_favorites->List1, m_favorites->List2, added->address, added->description);
}

void frmZentrova::Command7_Click() { HopCount(m_state, m_c, *newEchoService()).run(); }

void frmZentrova::List1_DblClick()
{
    if (m_state.GamePath.trimmed().isEmpty()) {
        GameLaunch::LaunchGame(m_state, this, QString(), QString());   // says that no path is set
        return;
    }
    const int row = m_c.List1->currentRow();
    const int index = ListBox::itemData(m_c.List1, row);
    // A row is not itself a table index; the index is stored with the item and counts from 1. With
    // a ServerCount of 3, index 3 is accepted, while 0 and 4 end the double-click without a
    // launch.
    if (row < 0 || index < 1 || index > m_state.ServerCount)
        return;
    GameLaunch::LaunchGame(m_state, this, GameLaunch::target(m_state.ServerTable[index]),
                           QStringLiteral("Launch to Server?"));
}

void frmZentrova::mnuSettings_Click() { frmSettings(m_state, this).exec(); }

// Creates the browser on first use and then brings the same window forward. The start address and
// the callbacks are set only on creation, so a later call does not overwrite an address typed
// there.
BrowserWindow* frmZentrova::openBrowser()
{
    if (!m_browser) {
        m_browser = new BrowserWindow(this);
        // The list address the classic window has, for a first start.
        if (m_browser->sourcesBar()->listUrl->text().isEmpty())
            m_browser->sourcesBar()->listUrl->setText(ZentrovaMod::TrimSpaces(m_c.Text1->currentText()));
        // Favourites changed in the browser are loaded again into this window's lists, which would
        // otherwise keep the old entries. The callbacks capture this window, and the browser is
        // its child.
        m_browser->setFavoritesChanged([this] { FavoritesStore::LoadFavorites(m_c); });
        m_browser->setGameChosen([this](const QString& path) { m_state.GamePath = path; });
    }
    m_browser->setWindowState(m_browser->windowState() & ~Qt::WindowMinimized);   // a minimised one comes back
    m_browser->show();
    m_browser->raise();
    m_browser->activateWindow();
    return m_browser;
}

void frmZentrova::mnufilesave_Click() { ListFileCommands::saveMainList(m_state, this); }

void frmZentrova::mnufileload_Click()
{
    if (ListFileCommands::load(m_state, this)) {
        frmMatch matcher(m_state, this);
        // Queued, because exec() shows the dialog and blocks: the call waits in the event queue
        // and runs once the dialog's own loop has started. Called directly, it would get a matcher
        // that is not yet visible.
        if (onMatcherShown)
            QMetaObject::invokeMethod(
                &matcher, [this, &matcher] { onMatcherShown(matcher); }, Qt::QueuedConnection);
        matcher.exec();
    }
}

void frmZentrova::List1_Click()
{
    // The opposite of the test in closeEvent(): with CancelFlag at 0 and Cancel enabled, selecting
    // a row leaves Server Info as it is.
    if (m_state.CancelFlag == 1 || !m_c.Command1->isEnabled())
        m_c.Command6->setEnabled(true);
}

void frmZentrova::mnuqp_Click(int index)
{
    // A click has already toggled the item before this runs, so choosing the checked one again
    // would leave none checked. Setting both from the index repairs that, and setChecked() does
    // not trigger the action again.
    m_c.mnuqp[0]->setChecked(index == 0);
    m_c.mnuqp[1]->setChecked(index == 1);
}

void frmZentrova::mnuFavorites_Click()
{
    // A visible window is brought forward, not replaced, because it may hold edits that are not
    // saved until its "Close".
    if (m_favorites && m_favorites->isVisible()) {
        m_favorites->raise();
        m_favorites->activateWindow();
        return;
    }
    m_favorites = new frmFavorites(m_state, m_c, this);
    m_favorites->show();
}

void frmZentrova::mnuabout_Click()
{
    if (!m_splash) {
        auto* splash = new frmSplash(this);
        splash->setAttribute(Qt::WA_DeleteOnClose);
        // Runs however the window is closed. It stops the seconds and puts SplashCount beyond the
        // limit of 2 that Form_Load() waits for; when opened later as the About box there is no
        // such wait to end.
        splash->onClosed = [this] {
            Timer2->setInterval(0);
            m_state.SplashCount = 5;
        };
        m_splash = splash;
    }
    m_splash->show();
    m_splash->raise();
    m_splash->activateWindow();
}

// The pointers are held as plain widgets, hence the casts; a window that is not there gives null.
frmSplash* frmZentrova::splash() const { return qobject_cast<frmSplash*>(m_splash.data()); }
frmLaunch* frmZentrova::launcher() const { return qobject_cast<frmLaunch*>(m_launcher.data()); }

void frmZentrova::mnuContents_Click() { HelpViewer::open(this, 0); }

void frmZentrova::mnuupdmaster_Click() { prompts().ok(this, QStringLiteral("not available yet")); }

void frmZentrova::mnuIconize_Click()
{
    if (!m_tray->iconize()) {
        // Hiding the window with no icon to bring it back would leave no way back.
        prompts().ok(this,
                     QStringLiteral("No notification area (system tray) was found on this desktop, "
                                    "so Tarvenix stays in its window."),
                     Prompts::Icon::Information);
    }
}

void frmZentrova::showLauncher()
{
    // Made without a parent, unlike the other windows opened here, so it does not belong to a main
    // window that is hidden in the tray. closeEvent() still reaches it among the top-level
    // windows.
    if (!m_launcher)
        m_launcher = new frmLaunch(m_state, m_c);
    frmLaunch::ShowLauncher(*launcher(), m_state, m_tray->icon().geometry());
}

bool frmZentrova::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        int topic = 0;
        // Menus are tested first: an open one is its own window and would fail the test for
        // belonging to this window further down.
        if (auto* menu = qobject_cast<QMenu*>(watched))
            // The highlighted item, or with none the menu itself ("Options").
            topic = HelpViewer::topicOf(menu->activeAction() ? menu->activeAction() : menu->menuAction());
        else if (auto* bar = qobject_cast<QMenuBar*>(watched); bar && bar->activeAction())
            topic = HelpViewer::topicOf(bar->activeAction());
        else if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this)
            topic = HelpViewer::topicOf(watched);
        // Returning true stops the key press, which would otherwise travel on to the parent
        // widgets and pass through here again. With no topic found, as for a focused server list,
        // the event goes on as usual.
        if (topic > 0) {
            HelpViewer::open(this, topic);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmZentrova::closeEvent(QCloseEvent* event)
{
    // Both parts are needed: an enabled Cancel button alone does not block closing once its click
    // has raised the flag.
    if (m_state.CancelFlag == 0 && m_c.Command1->isEnabled()) {
        setWindowTitle(QStringLiteral("Tarvenix - CAN'T CLOSE BEFORE CANCEL!"));
        event->ignore();
        return;
    }
    event->accept();
    // Unload: every wait ends and every run stops at once; the program ends with them.
    Wait::setClosing(true);
    m_c.Timer1->setInterval(0);
    qApp->removeEventFilter(this);
    m_tray->RemoveTrayIcon();
    // Skipping this window keeps the handler from being entered again. The loop runs over a list
    // of its own, so windows that disappear from the application's set do not disturb it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this)
            w->close();
    // main() turns off quitting with the last window, so the event loop has to be ended
    // explicitly. The call only asks for that; exec() returns after this handler has finished.
    QCoreApplication::exit(0);
}
