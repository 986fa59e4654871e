/*
 * Builds the server browser's window and joins its parts: the session's rows are the model, a sort
 * model filters and orders them, and the table shows the result. Commands go on to ServerCommands,
 * SourceCommands or the session, and what happens comes back as session signals that set the
 * status line, the hint and the enabled actions. Construction order matters, since several
 * handlers use members without a null check. Changes to columns, splitter, source boxes and recent
 * servers end in settingsChanged, which passes them to WindowSettings. Repaints of the window go
 * through event, which times them for the session.
 */
#include "BrowserWindow.h"
#include "browser/ServerSortModel.h"
#include "state/ProgramFiles.h"
#include "BrowserActions.h"
#include "ServerCommands.h"
#include "SourceCommands.h"
#include "WindowSettings.h"
#include "browser/ResultsKeeper.h"
#include "BrowserMenus.h"
#include "BrowserStatus.h"
#include "DesktopNotice.h"
#include "browser/RefreshSession.h"
#include "JoinFlow.h"
#include "EmptyHint.h"
#include "about/HelpViewer.h"
#include "ServerCellDelegate.h"
#include "launch/SecretStore.h"
#include "widgets/Prompts.h"
#include "ServerDetails.h"
#include "SourcesBar.h"
#include "ViewKeeper.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QIcon>
#include <QSpinBox>
#include <QSplitter>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QMenu>
#include <QVBoxLayout>

// The steps depend on one another. buildTable makes m_commands, whose pointer buildActions copies
// into its handlers. buildActions runs before m_bar and m_sources exist, which works because its
// handlers reach those through this, and only when triggered. wireSources needs both, so it
// follows them.
BrowserWindow::BrowserWindow(QWidget* parent)
    : QMainWindow(parent, Qt::Window),
      m_session(new RefreshSession(this)),
      m_model(m_session->rows()),
      m_sort(new ServerSortModel(this)),
      m_table(new ServerTableView),
      m_details(new ServerDetails),
      m_secrets(new SecretStore(this)),
      m_join(new JoinFlow(*m_secrets, m_game, this)),
      m_kept(new ResultsKeeper(m_session, this))
{
    connect(m_kept, &ResultsKeeper::failed, this, &BrowserWindow::say);
    m_join->played = [this](const QString& address) { played(address); };
    m_details->setHistory(&m_model->history());
    connect(m_model, &ServerTableModel::historyAdopted, m_details, &ServerDetails::historyChanged);
    setObjectName(QStringLiteral("BrowserWindow"));
    setWindowTitle(QStringLiteral("Tarvenix Server Browser"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/zentrova.svg")));
    setAttribute(Qt::WA_DeleteOnClose, false);

    buildTable();
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    buildActions();
    m_bar = new SourcesBar(this);
    m_sources = new SourceCommands({this, m_bar, m_session, m_model, [this](const QString& text) { say(text); },
                                    [this](const BrowserSources& src) { refreshFrom(src); },
                                    [this] { settingsChanged(); }, [this] { applyFilter(); }},
                                   this);
    wireSources();
    connect(m_hint->pasteList, &QPushButton::clicked, m_sources, &SourceCommands::pasteListAddress);
    connect(m_hint->useMasters, &QPushButton::clicked, this, [this] {
        m_bar->useMasters->setChecked(true);
        refreshAll();
    });
    // F1's topic: the part in focus, or its nearest parent with one.
    m_bar->setProperty(HelpViewer::TopicProperty, BrowserHelp::Sources);
    m_table->setProperty(HelpViewer::TopicProperty, BrowserHelp::Columns);
    const QList<QWidget*> filters{m_bar->quickFilter, m_bar->hideEmpty, m_bar->hideFull,
                                  m_bar->maxPing,     m_bar->hideDown,  m_bar->filterMenu};
    for (QWidget* w : filters)
        w->setProperty(HelpViewer::TopicProperty, BrowserHelp::Filters);
    for (QWidget* w : QList<QWidget*>{m_bar->editBuddies, m_bar->buddiesOnly})
        w->setProperty(HelpViewer::TopicProperty, BrowserHelp::Buddies);
    layout->addWidget(m_bar);
    // The table above, the selected server's players and settings below.
    m_split = new QSplitter(Qt::Vertical);
    m_split->setObjectName(QStringLiteral("split"));
    m_split->addWidget(m_tableBox);
    m_split->addWidget(m_details);
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(1, 1);
    layout->addWidget(m_split, 1);
    setCentralWidget(central);

    // Made before the settings are restored: a filter box that changes from here on ends in
    // showCount, which needs m_statusBar.
    m_statusBar = new BrowserStatus(statusBar(), m_session, m_sort);
    wireSession();

    m_table->setAccessibleName(QStringLiteral("Servers"));
    m_settings = new WindowSettings({this, m_table->horizontalHeader(), m_split, m_bar, m_session, m_model, &m_recent},
                                    this);
    const QString settingsNote = m_settings->restore();
    showRecent();
    auto* header = m_table->horizontalHeader();
    // Connected after restore(), so that putting back widths, order and splitter does not arrive
    // through these signals as a change by the player.
    connect(header, &QHeaderView::sectionResized, this, &BrowserWindow::settingsChanged);
    connect(header, &QHeaderView::sectionMoved, this, &BrowserWindow::settingsChanged);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &BrowserWindow::settingsChanged);
    connect(m_split, &QSplitter::splitterMoved, this, &BrowserWindow::settingsChanged);
    m_session->reloadFavorites();
    // Sets the idle state, with Stop disabled. It needs the actions, m_hint, m_statusBar and
    // m_settings, hence its place this late.
    setBusy(false);
    say(QStringLiteral("Press F5 to refresh."));
    if (const QString kept = m_kept->showKept(); !kept.isEmpty())
        say(kept);
    if (!settingsNote.isEmpty())
        say(settingsNote);   // the settings started afresh: said last, so it is seen
}

// Sets up the table and what hangs on it. ServerCommands comes last because it is given m_view;
// the double-click handler connected earlier may name m_commands, as it reads the member only at
// the click.
void BrowserWindow::buildTable()
{
    m_sort->setSourceModel(m_model);
    m_table->setModel(m_sort);
    m_table->setObjectName(QStringLiteral("servers"));
    m_table->setSortingEnabled(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setItemDelegate(new ServerCellDelegate(m_table));
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->horizontalHeader()->setSectionsMovable(true);
    m_table->sortByColumn(ServerTableModel::Ping, Qt::AscendingOrder);
    installEventFilter(m_table);   // it keeps its pixels only while the window keeps its own
    for (int c = 0; c < ServerTableModel::ColumnCount; ++c)
        m_table->setColumnWidth(c, ServerColumns[c].width);
    // moveSection takes places on screen, hence visualIndex for the column numbers. Lock goes
    // first: with it at 1, Country then lands at 2, right beside it. The other way round, a Lock
    // coming from further right would push Country from 2 to 3.
    m_table->horizontalHeader()->moveSection(m_table->horizontalHeader()->visualIndex(ServerTableModel::Lock), 1);
    m_table->horizontalHeader()->moveSection(m_table->horizontalHeader()->visualIndex(ServerTableModel::Country), 2);
    connect(m_table, &QTableView::doubleClicked, this, [this] { m_commands->join(false); });
    m_tableBox = new QWidget;
    auto* box = new QVBoxLayout(m_tableBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_table);
    m_hint = new EmptyHint(m_table->viewport(), m_tableBox);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, &BrowserWindow::showHint);
    connect(m_model, &QAbstractItemModel::modelReset, this, &BrowserWindow::showHint);
    // Right-click and the Menu key: what can be done with a row, and which columns are shown.
    m_table->onRowMenu = [this](const QPoint& at) { showRowMenu(at); };
    m_table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table->horizontalHeader(), &QWidget::customContextMenuRequested, this, &BrowserWindow::showColumnMenu);
    m_view = new ViewKeeper(m_table, m_sort, m_session, m_details);
    // m_favoritesChanged is tested at the moment of the call, and the two hooks at the end go by
    // address, so that all three can be set after the window is built.
    m_commands = new ServerCommands({this, m_session, m_model, m_sort, m_view, m_join, m_secrets,
                                     [this](const QString& text) { say(text); },
                                     [this] {
                                         if (m_favoritesChanged)
                                             m_favoritesChanged();
                                     },
                                     &consoleOpened, &onMatcherShown},
                                    this);
}

// The base class deletes the child widgets only after this body, so save() still finds the header
// and the splitter alive. m_view was given no parent, so it is deleted by hand.
BrowserWindow::~BrowserWindow()
{
    m_kept->wait();   // the last results are on disk, and nothing comes back to a window gone
    if (m_settings->pending())
        m_settings->save();
    delete m_view;   // before the session and its rows go
}

QAction* BrowserWindow::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

// The first word of each entry is the object name by which BrowserMenus and setBusy find the
// action, so a rename has to be made in all those places. The window finds its actions again
// through action(), which gives nullptr for an unknown name.
void BrowserWindow::buildActions()
{
    using K = QKeySequence;
    ServerCommands* c = m_commands;
    const auto run = [](auto f) { return std::function<void()>(f); };
    // On the toolbar (Bar), a separator before it (Gap), or in the menus alone; Enter and
    // Shift+Enter connect and spectate from the table only (Table): in the boxes above they mean
    // what the box is for. "Remove favourite" is off the bar, to keep the bar whole at the
    // window's first width.
    using enum BrowserMenus::Place;
    // Qt tells the main Return key from the keypad's Enter, so connecting and spectating have an
    // action for each. The row menu names only the Return ones and so does not list them twice.
    BrowserMenus::addActions(
        *this, m_table,
        {
            {"refreshAll", QStringLiteral("Refresh all"), K(Qt::Key_F5), run([this] { refreshAll(); }), Bar},
            {"refreshSelected", QStringLiteral("Refresh selected"), K(Qt::CTRL | Qt::Key_R),
             run([c] { c->refreshSelected(); }), Bar},
            {"stop", QStringLiteral("Stop"), K(Qt::Key_Escape), run([this] { stop(); }), Bar},
            {"connect", QStringLiteral("Connect"), K(Qt::Key_Return), run([c] { c->join(false); }), GapTable},
            {"connectEnter", QStringLiteral("Connect"), K(Qt::Key_Enter), run([c] { c->join(false); }), Table},
            {"spectate", QStringLiteral("Spectate"), K(Qt::SHIFT | Qt::Key_Return), run([c] { c->join(true); }), Table},
            {"spectateEnter", QStringLiteral("Spectate"), K(Qt::SHIFT | Qt::Key_Enter), run([c] { c->join(true); }),
             Table},
            {"addServer", QStringLiteral("Add server\u2026"), K(Qt::CTRL | Qt::Key_N), run([c] { c->addServer(); }),
             Bar},
            {"addFavorite", QStringLiteral("Add favourite"), K(Qt::CTRL | Qt::Key_D), run([c] { c->addFavorite(); }),
             Bar},
            {"removeFavorite", QStringLiteral("Remove favourite"), K(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
             run([c] { c->removeFavorite(); }), Menus},
            {"copyAddress", QStringLiteral("Copy address"), K(K::Copy), run([c] { c->copyAddress(); }), Bar},
            {"countHops", QStringLiteral("Count hops"), K(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
             run([c] { c->countHopsShown(); }), Gap},
            {"countHopsSelected", QStringLiteral("Count hops of selected"), K(Qt::CTRL | Qt::Key_H),
             run([c] { c->countHopsSelected(); }), Menus},
            {"saveForMatcher", QStringLiteral("Save for the Ping Matcher\u2026"), K(),
             run([c] { c->saveForMatcher(); }), Gap},
            {"compareWithGroup", QStringLiteral("Compare with group\u2026"), K(), run([c] { c->compareWithGroup(); }),
             Bar},
            {"forgetPasswords", QStringLiteral("Forget remembered passwords"), K(), run([c] { c->forgetPasswords(); }),
             Menus},
            {"showDetails", QStringLiteral("Details"), K(Qt::CTRL | Qt::Key_I), run([this] { showDetails(); }), Menus},
            {"remoteConsole", QStringLiteral("Remote console\u2026"), K(Qt::CTRL | Qt::Key_K),
             run([c] { c->openRemoteConsole(); }), Menus},
            {"masters", QStringLiteral("Master servers\u2026"), K(), run([this] { m_sources->editMasters(); }), Menus},
            {"buddies", QStringLiteral("Buddies\u2026"), K(), run([this] { m_sources->editBuddies(); }), Menus},
            {"close", QStringLiteral("Close"), K(K::Close), run([this] { close(); }), Menus},
            // The boxes a player types in most, from anywhere in the window.
            {"findFilter", QStringLiteral("Go to the filter"), K(Qt::CTRL | Qt::Key_F),
             run([this] { SourceCommands::focusBox(m_bar->quickFilter); }), Menus},
            {"findListAddress", QStringLiteral("Go to the list address"), K(Qt::CTRL | Qt::Key_L),
             run([this] { SourceCommands::focusBox(m_bar->listUrl); }), Menus},
            {"help", QStringLiteral("Help"), K(K::HelpContents), run([this] { showHelp(); }), Menus},
        });
    BrowserMenus::build(*this, m_table->horizontalHeader(), [this] { settingsChanged(); });
}

// Emptiness is judged by the model, not by the filtered view: with 50 servers and a filter that
// hides them all, size() is 50 and the hint is told that the list is not empty.
void BrowserWindow::showHint() { m_hint->showFor(m_model->size() == 0, m_session->busy()); }

// The topic comes from the widget in focus, by way of the TopicProperty values set in the
// constructor. One numbered below the browser's own topics is replaced by the general browser
// topic.
void BrowserWindow::showHelp()
{
    int topic = HelpViewer::topicOf(QApplication::focusWidget());
    if (topic < BrowserHelp::Browser)
        topic = BrowserHelp::Browser;
    if (!HelpViewer::open(this, topic))
        say(QStringLiteral("No help file was found: %1 is not beside the program or where it is installed.")
                .arg(ProgramFiles::HelpDocument));
}

// The point is in viewport coordinates, as indexAt and the viewport's mapToGlobal expect. The bare
// area below the last row gives an invalid index and so no menu. The menu goes when this returns,
// but its actions belong to the window and stay. If rowMenuShown is set it gets the menu in place
// of exec, which would block until the menu closes, and must not keep the reference.
void BrowserWindow::showRowMenu(const QPoint& at)
{
    if (!m_table->indexAt(at).isValid())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("rowMenu"));
    BrowserMenus::fillRow(menu, *this);
    if (rowMenuShown)
        rowMenuShown(menu);
    else
        menu.exec(m_table->viewport()->mapToGlobal(at));
}

void BrowserWindow::showColumnMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("columnMenu"));
    auto* header = m_table->horizontalHeader();
    BrowserMenus::fillColumns(menu, header, [this] { settingsChanged(); });
    if (columnMenuShown)
        columnMenuShown(menu);
    else
        menu.exec(header->mapToGlobal(at));
}

void BrowserWindow::wireSources()
{
    // This box goes to the sort model by a setter of its own, apart from the filter that
    // applyFilter builds, so it has to bring the count up to date itself.
    connect(m_bar->hideDown, &QCheckBox::toggled, this, [this](bool hide) {
        m_sort->setHideDown(hide);
        showCount();
    });
    connect(m_bar->editMasters, &QPushButton::clicked, m_sources, &SourceCommands::editMasters);
    connect(m_bar->editBuddies, &QPushButton::clicked, m_sources, &SourceCommands::editBuddies);
    connect(m_bar, &SourcesBar::autoRefreshChanged, m_sources, &SourceCommands::applyAutoRefresh);
    connect(m_bar, &SourcesBar::filterChanged, this, &BrowserWindow::applyFilter);
    connect(m_bar, &SourcesBar::changed, this, &BrowserWindow::settingsChanged);
    // Enter in the filter moves to the table, where the next Enter means Connect.
    connect(m_bar->quickFilter, &QLineEdit::returnPressed, m_table, qOverload<>(&QWidget::setFocus));
    connect(m_bar->listUrl, &QLineEdit::returnPressed, this, &BrowserWindow::refreshAll);
}

// Built with the buddies as they are now, so a change of buddies takes effect only by another
// call.
void BrowserWindow::applyFilter()
{
    m_sort->setFilter(m_bar->filter(m_model->buddies()));
    showCount();
}

// An address with no row, for which rowOfAddress gives a negative number, is recorded with an
// empty name. m_recent is updated first, because the settings and showRecent both work from it.
void BrowserWindow::played(const QString& address)
{
    const int row = m_session->rowOfAddress(address);
    const QString name = row >= 0 ? m_model->row(row).summary().name : QString();
    m_recent.add(address, name, QDateTime::currentDateTimeUtc());
    settingsChanged();
    showRecent();
}

void BrowserWindow::showRecent()
{
    QHash<QString, QDateTime> when;
    for (const RecentServers::Played& p : m_recent.played())
        when.insert(p.address, p.when);
    m_model->setRecent(when);
    m_session->setRecent(m_recent.addresses());
}

void BrowserWindow::settingsChanged()
{
    if (m_settings)   // none yet while the window is built
        m_settings->changed();
}

// UpdateRequest is the event on which Qt paints the window's changed parts, so the base call below
// is the paint itself. The two table calls bracket it, and keptThisPaint is asked only after the
// end. When the table kept its pixels the session is told nothing, and so its last cost stands.
bool BrowserWindow::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QMainWindow::event(event);
    QElapsedTimer painting;
    // Started before the layout, so that its time counts too: 3 ms of layout and 9 ms of painting
    // are reported as 12.
    painting.start();
    m_table->layOutPendingRows();   // in this paint, not in one of its own after it
    m_table->beginWindowPaint();
    const bool done = QMainWindow::event(event);
    m_table->endWindowPaint();
    // Frames are spaced by what painting the table costs, not by a frame that kept it.
    if (!m_table->keptThisPaint())
        m_session->setPaintCost(painting.elapsed());
    return done;
}

// Stops first, so that a busyChanged sent by stop() still reaches m_settings before it is closed.
// Accepting only hides the window, as WA_DeleteOnClose is off.
void BrowserWindow::closeEvent(QCloseEvent* event)
{
    stop();
    m_settings->close();
    event->accept();
}

void BrowserWindow::say(const QString& text) { m_statusBar->say(text); }

void BrowserWindow::showCount() { m_statusBar->showCount(); }

// Stop is enabled only during a refresh, the refresh and hop commands only outside one. A disabled
// action's shortcut is dead as well, so F5 does nothing while busy. Going idle also tells
// m_settings, which must therefore exist by the first call with false.
void BrowserWindow::setBusy(bool busy)
{
    action(QStringLiteral("stop"))->setEnabled(busy);
    action(QStringLiteral("refreshAll"))->setEnabled(!busy);
    action(QStringLiteral("refreshSelected"))->setEnabled(!busy);
    action(QStringLiteral("countHops"))->setEnabled(!busy);
    action(QStringLiteral("countHopsSelected"))->setEnabled(!busy);
    m_statusBar->setBusy(busy);
    showHint();
    if (!busy)
        m_settings->refreshEnded();
}

void BrowserWindow::refreshAll() { refreshFrom(sources()); }

// A call during a refresh is dropped, not queued. Disabling the F5 action is not enough for that,
// as Enter in the list address box and SourceCommands come here too.
void BrowserWindow::refreshFrom(const BrowserSources& sources)
{
    if (m_session->busy())
        return;
    m_session->refresh(sources);
}

void BrowserWindow::stop() { m_session->stop(); }

void BrowserWindow::wireSession()
{
    connect(m_session, &RefreshSession::busyChanged, this, &BrowserWindow::setBusy);
    // A refresh that found nothing: the hint over the empty table says how it ended.
    connect(m_session, &RefreshSession::said, this, [this](const QString& text) {
        // A line said while the session is busy is passed over here; only one said once it is
        // idle, with no rows to show, counts as the outcome. BrowserStatus shows the line in
        // either case.
        if (!m_session->busy() && m_model->size() == 0) {
            m_hint->setOutcome(text);
            showHint();
        }
    });
    connect(m_session, &RefreshSession::problem, this,
            [this](const QString& text) { prompts().ok(this, text, Prompts::Icon::Exclamation); });
    connect(m_session, &RefreshSession::refreshed, this, [this](const QStringList& playing) {
        // Out of sight, the desktop tells where the buddies play: once for each new set.
        if (!playing.isEmpty() && (!isVisible() || isMinimized()) && playing != m_lastBuddyNotice)
            DesktopNotice::show(QStringLiteral("Buddies playing"), playing.join(QLatin1Char('\n')));
        // Stored even when no notice was shown, so that a set already seen on screen is not
        // announced after minimising. If a minimised window gets A, A, none, A, the notice comes
        // for the first and the last, since the empty list clears the memory. The lists are
        // compared in order, so the same entries rearranged count as a new set.
        m_lastBuddyNotice = playing;
        m_statusBar->refreshEnded();
        m_kept->keep();
    });
}

void BrowserWindow::showDetails()
{
    const QList<int> sizes = m_split->sizes();
    // Sizes of 400 and 0 become 300 and 100, the table giving up a quarter of its height. A pane
    // that is already open keeps its size and just gets the focus.
    if (sizes.size() == 2 && sizes[1] == 0)
        m_split->setSizes({sizes[0] * 3 / 4, sizes[0] / 4});   // the pane was closed: open it
    m_details->setFocus(Qt::OtherFocusReason);
}

QTimer* BrowserWindow::autoRefreshTimer() const { return m_sources->autoTimer(); }
