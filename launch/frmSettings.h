#pragma once
#include <QDialog>

struct ProgramState;
class QLabel;
class QLineEdit;
class QPushButton;

// The path of the Quake 2 executable.
class frmSettings : public QDialog {
    Q_OBJECT
public:
    frmSettings(ProgramState& state, QWidget* parent);
    QLineEdit* Text1;        // the path of the Quake 2 program
    QLabel* Label1;          // "Path to Quake 2"
    QPushButton* Command1;   // OK
    QPushButton* Command2;   // Cancel
    void Command1_Click();

private:
    void reject() override { }   // no close box: only OK or Cancel end it
    ProgramState& m_state;
};
