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

    QPushButton* cmdPing;
    QPushButton* cmdSort;
    QGroupBox* fraCalcs;
    QRadioButton* Option1[2];
    QLabel* Image1; QLabel* Image2; QLabel* Image3; QLabel* Image4;
    QLabel* lblStatus;
    QPushButton* cmdSave;
    QPushButton* cmbCancel;
    MatchGrid* MSFlexGrid1;
    IntervalTimer* Timer1;
    IntervalTimer* Timer2;

    bool MatchRunning = false;
    bool MatchCancel = false;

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
