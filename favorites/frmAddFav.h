#pragma once
#include <QDialog>

struct ProgramState;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Edits one favourite for the favourites window: "Add Favorite" or "Modify Favorite".
class frmAddFav : public QDialog {
    Q_OBJECT
public:
    frmAddFav(ProgramState& state, QListWidget* list1, QListWidget* list2, QWidget* parent);

    QLabel* lblServer;          // the address label
    QLineEdit* txtServer;       // the address
    QLabel* lblServerDesc;      // the description label
    QLineEdit* txtServerDesc;   // the description
    QPushButton* cmdAdd;        // "Add", or "Save" when modifying
    QPushButton* cmdCancel;     // "Cancel"

private:
    void cmdAdd_Click();
    void cmdCancel_Click();
    void reject() override { cmdCancel_Click(); }   // Escape acts as "Cancel"

    ProgramState& m_state;
    QListWidget* m_list1;
    QListWidget* m_list2;
};
