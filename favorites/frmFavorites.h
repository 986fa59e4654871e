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

    QListWidget* List1;
    QListWidget* List2;   // descriptions, hidden
    QPushButton* Delete;
    QPushButton* Manually;
    QPushButton* cmClose;
    QPushButton* Cancel;
    QPushButton* cmModify;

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
