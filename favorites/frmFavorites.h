#pragma once
#include <QDialog>
#include <functional>

struct ProgramState;
struct MainControls;
class QListWidget;
class QPushButton;

// Lists, deletes, modifies and adds favourites on a copy; "Close" keeps the changes.
class frmFavorites : public QDialog {
    Q_OBJECT
public:
    frmFavorites(ProgramState& state, MainControls& controls, QWidget* parent);

    QListWidget* List1;      // the addresses, item data = description row
    QListWidget* List2;      // descriptions, hidden
    QPushButton* Delete;     // "Delete"
    QPushButton* Manually;   // "Add Manually"
    QPushButton* cmClose;    // "Close": keeps the changes
    QPushButton* Cancel;     // "Cancel"
    QPushButton* cmModify;   // "Modify"

    void Delete_Click();
    void Manually_Click();
    void cmModify_Click();
    void cmClose_Click();

    // Called just before a dialog of this window opens, so tests can drive it.
    std::function<void(class frmAddFav&)> onDialogShown;

private:
    void openDialog(frmAddFav& dialog);
    ProgramState& m_state;
    MainControls& m_c;
};
