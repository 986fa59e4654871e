#pragma once
#include "MatchFactor.h"
#include <QDialog>

struct ProgramState;
class MatchGrid;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class IntervalTimer;

// The Ping Matcher: one column per player's list, the Match Factor of every server.
class frmMatch : public QDialog {
    Q_OBJECT
public:
    frmMatch(ProgramState& state, QWidget* parent);
    ProgramState& state() const { return m_state; }   // the lists it compares

    // Named as docs/NAMES.md lists them.
    QPushButton* cmdPing;       // "Ping"
    QPushButton* cmdSort;       // "Sort/Match"
    QGroupBox* fraCalcs;        // "Calcs"
    QRadioButton* Option1[2];   // "Hops first", "Pings only"
    QLabel* Image1;             // the run's dish
    QLabel* Image2;             // the run's server
    QLabel* Image3;             // the first wave
    QLabel* Image4;             // the second wave
    QLabel* lblStatus;          // "Pinging", "Counting Hops"
    QPushButton* cmdSave;       // "Save"
    QPushButton* cmbCancel;     // "Cancel"
    MatchGrid* MSFlexGrid1;     // the grid: row 0 headings, column 0 server names
    IntervalTimer* Timer1;      // seconds while hops are counted
    IntervalTimer* Timer2;      // the waves' animation

    bool MatchRunning = false;   // a probing run is going on
    bool MatchCancel = false;    // "Cancel" or the close box asked the run to stop

    // `sizes` false redraws texts only, keeping the window and grid sizes.
    void LayoutGrid(bool sizes = true);
    void FillGrid(MatchFactor::Mode mode);
    void RestoreServerOrder();
    void SortByMatchFactor();
    void hideIndexColumn();

    void cmdPing_Click();
    void cmdSort_Click() { SortByMatchFactor(); }
    void Option1_Click(int index);
    void cmbCancel_Click();
    void cmdSave_Click();

    static int windowWidthTwips(int players) { return 4365 + 795 * players; }
    static int gridWidthTwips(int players) { return 2895 + 795 * players; }

private:
    void keepOnScreen(bool centre);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override { cmbCancel_Click(); }   // Escape acts as "Cancel"

private:
    ProgramState& m_state;
    bool m_closeAfterRun = false;
};
