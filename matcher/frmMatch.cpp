/*
 * Builds the matcher window and fills its grid from the shared program state. Column 0 names the
 * servers, columns 1 to P hold the players, P + 1 the Match Factor, and P + 2 a hidden server
 * number that brings back server order after a sort. LayoutGrid sets shape and headings; FillGrid
 * writes the values by server number, so the rows must be in server order when it runs. A
 * measuring run works on this window through MatchControls, and closing during a run waits until
 * it has returned.
 */
#include "widgets/UiFonts.h"
#include "frmMatch.h"
#include "MatchGrid.h"
#include "MatchRun.h"
#include "state/ProgramState.h"
#include "state/IntervalTimer.h"
#include "favorites/ListFileDialogs.h"
#include "net/EchoService.h"
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this stands outside the one below.
static void initMatcherResources() { Q_INIT_RESOURCE(matcher); }

namespace {
QLabel* picture(QWidget* parent, const QString& name, const QString& file, int x, int y)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setPixmap(QIcon(file).pixmap(32, 32));
    l->setGeometry(x, y, 32, 32);
    l->hide();
    return l;
}
}

frmMatch::frmMatch(ProgramState& state, QWidget* parent)
    : QDialog(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                  | Qt::WindowCloseButtonHint),
      m_state(state)
{
    initMatcherResources();
    setObjectName(QStringLiteral("frmMatch"));
    setFont(UiFonts::ui());   // the main window's family: the captions fit their sizes
    setWindowTitle(QStringLiteral("Ping Matcher"));
    setModal(true);
    setSizeGripEnabled(true);
    auto button = [this](const char* name, const QString& caption, int y) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(6, y, 73, 25);
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter would press
        // one of them.
        b->setAutoDefault(false);
        return b;
    };
    cmdPing = button("cmdPing", QStringLiteral("Ping"), 8);
    cmdSort = button("cmdSort", QStringLiteral("Sort/Match"), 40);
    fraCalcs = new QGroupBox(QStringLiteral("Calcs"), this);
    fraCalcs->setObjectName(QStringLiteral("fraCalcs"));
    fraCalcs->setGeometry(3, 72, 79, 66);   // as wide as the room left of the grid: the captions fit
    Option1[0] = new QRadioButton(QStringLiteral("Hops first"), fraCalcs);
    Option1[1] = new QRadioButton(QStringLiteral("Pings only"), fraCalcs);
    for (int i = 0; i < 2; ++i) {
        Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        Option1[i]->setGeometry(2, 18 + 22 * i, 76, 20);
        // setChecked does not emit clicked, so the call below cannot run the handler before the
        // grid exists.
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    Option1[0]->setChecked(true);
    Image1 = picture(this, QStringLiteral("Image1"), QStringLiteral(":/matcher/dish.svg"), 8, 150);
    Image3 = picture(this, QStringLiteral("Image3"), QStringLiteral(":/matcher/wave-a.svg"), 44, 150);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setGeometry(2, 186, 80, 18);
    Image4 = picture(this, QStringLiteral("Image4"), QStringLiteral(":/matcher/wave-b.svg"), 8, 208);
    Image2 = picture(this, QStringLiteral("Image2"), QStringLiteral(":/matcher/server.svg"), 44, 208);
    cmdSave = button("cmdSave", QStringLiteral("Save"), 260);
    cmdSave->hide();
    cmbCancel = button("cmbCancel", QStringLiteral("Cancel"), 328);
    MSFlexGrid1 = new MatchGrid(this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setGeometry(84, 8, 193, 337);

    Timer1 = new IntervalTimer(this);
    Timer1->onTick = [this] { ++m_state.SecondsCount; };
    Timer2 = new IntervalTimer(this);
    Timer2->onTick = [this] {
        // The two waves take turns. Both are hidden when a run begins, so the first tick shows
        // Image3.
        const bool three = Image3->isVisible();
        Image3->setVisible(!three);
        Image4->setVisible(three);
    };

    connect(cmdPing, &QPushButton::clicked, this, &frmMatch::cmdPing_Click);
    connect(cmdSort, &QPushButton::clicked, this, &frmMatch::cmdSort_Click);
    connect(cmbCancel, &QPushButton::clicked, this, &frmMatch::cmbCancel_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmMatch::cmdSave_Click);

    resize(284, 361);
    LayoutGrid();
    FillGrid(MatchFactor::Mode::HopsFirst);
    hideIndexColumn();
    keepOnScreen(true);
}

void frmMatch::keepOnScreen(bool centre)
{
    const QScreen* s = screen();
    if (!s)
        return;
    // Wholly on the screen however many players the file holds: past its width the grid scrolls.
    const QRect area = s->availableGeometry();
    // Width and height of the window's border, which resize does not count.
    const QSize frame = frameGeometry().size() - size();
    if (frameGeometry().width() > area.width())
        resize(area.width() - frame.width(), height());
    QRect g(centre ? QPoint(0, 0) : frameGeometry().topLeft(), frameGeometry().size());
    if (centre)
        g.moveCenter(area.center());
    // The outer max wins when the window is too large, so its left edge stays in view. On an area
    // from 0 to 1919 a window 500 wide starts at 1420 at most.
    g.moveLeft(std::max(area.left(), std::min(g.left(), area.right() - g.width() + 1)));
    g.moveTop(std::max(area.top(), std::min(g.top(), area.bottom() - g.height() + 1)));
    move(g.topLeft());
}

void frmMatch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    keepOnScreen(false);   // the frame is known only now
}

void frmMatch::LayoutGrid(bool sizes)
{
    const int P = m_state.PlayerCount;
    const int S = m_state.MatchServerCount;
    if (sizes) {
        // With two players: 4365 + 1590 = 5955 twips, or 397 pixels.
        resize(windowWidthTwips(P) / 15, height());
        keepOnScreen(false);   // at most the screen's width: past it the grid scrolls
        MSFlexGrid1->setShape(S + 1, P + 3);
        MSFlexGrid1->setColumnWidthTwips(0, 1815);
        // 98 pixels are left to the buttons beside the grid. With two players both terms give 299;
        // the second is smaller once the screen has limited the window.
        MSFlexGrid1->resize(std::min(gridWidthTwips(P) / 15, width() - 1470 / 15), MSFlexGrid1->height());
        MSFlexGrid1->setText(0, 0, QStringLiteral("Server Name"));
    }
    MSFlexGrid1->setText(0, P + 1, QStringLiteral("Match Factor"));
    // Giving a width also shows the column again. After a player was added, this is where the
    // hidden server numbers stood before: with P going from 2 to 3, column 4.
    MSFlexGrid1->setColumnWidthTwips(P + 1, 795);
    for (int s = 1; s <= S; ++s) {
        const ServerRecord& r = m_state.PlayerRecords[1][s];
        MSFlexGrid1->setText(s, 0, r.name + QStringLiteral(" version:") + r.version);
        // Sorting by this number restores the order in which the rows are written here.
        MSFlexGrid1->setText(s, P + 2, QString::number(s));
    }
    for (int p = 1; p <= P; ++p) {
        MSFlexGrid1->setText(0, p, m_state.PlayerNames[p]);
        MSFlexGrid1->setColumnWidthTwips(p, 795);
    }
}

void frmMatch::FillGrid(MatchFactor::Mode mode)
{
    const int P = m_state.PlayerCount;
    const int S = m_state.MatchServerCount;
    for (int s = 1; s <= S; ++s) {
        std::vector<MatchFactor::Measure> measures;
        measures.reserve(static_cast<size_t>(P));
        for (int p = 1; p <= P; ++p)
            measures.push_back({m_state.PlayerRecords[p][s].hops, m_state.PlayerRecords[p][s].ping});
        const MatchFactor::RowTexts row = MatchFactor::rowTexts(mode, measures);
        for (int p = 1; p <= P; ++p)
            MSFlexGrid1->setText(s, p, row.players[static_cast<size_t>(p - 1)]);
        MSFlexGrid1->setText(s, P + 1, row.factor);
    }
}

void frmMatch::hideIndexColumn() { MSFlexGrid1->setColumnWidthTwips(m_state.PlayerCount + 2, 0); }

// The grid's own shape names the columns: a run sorts before the grid has grown by its player.
void frmMatch::RestoreServerOrder()
{
    const int index = MSFlexGrid1->columnCount() - 1;
    MSFlexGrid1->sortRows(index, index);
}

void frmMatch::SortByMatchFactor()
{
    // Equal Match Factors keep server order.
    const int index = MSFlexGrid1->columnCount() - 1;
    MSFlexGrid1->sortRows(index - 1, index);
}

void frmMatch::Option1_Click(int index)
{
    // FillGrid writes server s into row s, so a sorted grid must first be put back, or the values
    // would land beside other names. The new factors then need a new sort.
    RestoreServerOrder();
    for (int p = 1; p <= m_state.PlayerCount; ++p) {
        MSFlexGrid1->setText(0, p, m_state.PlayerNames[p]);
        MSFlexGrid1->setColumnWidthTwips(p, 795);
    }
    FillGrid(index == 0 ? MatchFactor::Mode::HopsFirst : MatchFactor::Mode::PingsOnly);
    SortByMatchFactor();
}

void frmMatch::cmdPing_Click()
{
    // MatchRun keeps only a reference to this; it can live on the stack because run() returns when
    // the measuring is over.
    MatchControls c;
    c.window = this;
    c.cmdPing = cmdPing;
    c.cmdSort = cmdSort;
    c.cmdSave = cmdSave;
    c.fraCalcs = fraCalcs;
    c.lblStatus = lblStatus;
    c.Image1 = Image1;
    c.Image2 = Image2;
    c.Image3 = Image3;
    c.Image4 = Image4;
    c.Timer1 = Timer1;
    c.Timer2 = Timer2;
    c.running = &MatchRunning;
    c.cancel = &MatchCancel;
    c.layoutGrid = [this](bool sizes) { LayoutGrid(sizes); };
    c.fillGrid = [this](MatchFactor::Mode mode) { FillGrid(mode); };
    c.hideIndexColumn = [this] { hideIndexColumn(); };
    c.restoreServerOrder = [this] { RestoreServerOrder(); };
    // The server number serves as the row, which holds because the run restores server order
    // first; the column is that of the player just added.
    c.setRunCell = [this](int server, const QString& text) { MSFlexGrid1->setText(server, m_state.PlayerCount, text); };
    MatchRun(m_state, c, *newEchoService()).run();
    // A close asked for during the run is carried out here, once run() no longer uses the
    // controls.
    if (m_closeAfterRun)
        done(Rejected);
}

void frmMatch::cmbCancel_Click()
{
    // During a run only the flag is set; MatchRun looks at it between servers and between hops.
    if (!MatchRunning)
        done(Rejected);
    else
        MatchCancel = true;
}

void frmMatch::cmdSave_Click() { ListFileDialogs::saveLists(ListFile::fromMatcher(m_state), this); }

void frmMatch::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int wTwips = width() * 15;
    // A width of 397 pixels is 5955 twips; less 1470 that leaves 299 pixels for the grid, the same
    // as in LayoutGrid.
    if (wTwips != 4365 && wTwips - 1470 > 0)
        MSFlexGrid1->resize((wTwips - 1470) / 15, MSFlexGrid1->height());
}

void frmMatch::closeEvent(QCloseEvent* event)
{
    if (MatchRunning) {
        // The close box during a run: the run is cancelled, and the window closes when it has ended.
        MatchCancel = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    // With no run going, the base class calls reject() for a visible dialog, which ends in
    // done(Rejected) by way of cmbCancel_Click.
    QDialog::closeEvent(event);
}
