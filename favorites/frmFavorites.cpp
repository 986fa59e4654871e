/*
 * Edits a copy of the main window's favourites and gives it back only on "Close". The constructor
 * fills List1 and the hidden List2 from the store, and Delete and Modify take rows from that copy.
 * cmClose_Click writes the file and then replaces the main lists, while Cancel just drops the
 * copy. Descriptions stay in List2 when their address goes, so the row numbers held as item data
 * remain right.
 */
#include "widgets/UiFonts.h"
#include "state/ProgramFiles.h"
#include "frmFavorites.h"
#include "FavoritesStore.h"
#include "frmAddFav.h"
#include "state/AppSettings.h"
#include "widgets/MainControls.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "widgets/ListBox.h"
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

frmFavorites::frmFavorites(ProgramState& state, MainControls& controls, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state),
      m_c(controls)
{
    setObjectName(QStringLiteral("frmFavorites"));
    setFont(UiFonts::ui());
    setWindowTitle(QStringLiteral("Favorites"));
    setModal(false);
    // The window deletes itself once closed, so it has to be created with new, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(292, 251);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(8, 8, 276, 150);
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));
    List2->hide();
    auto button = [this](const QString& name, const QString& caption, int x, int y) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(x, y, 100, 24);
        // Push buttons in a dialog are auto-default otherwise, and Enter would press one of them.
        b->setAutoDefault(false);
        return b;
    };
    Manually = button(QStringLiteral("Manually"), QStringLiteral("Add Manually"), 8, 166);
    Delete = button(QStringLiteral("Delete"), QStringLiteral("Delete"), 8, 194);
    cmModify = button(QStringLiteral("cmModify"), QStringLiteral("Modify"), 8, 222);
    cmClose = button(QStringLiteral("cmClose"), QStringLiteral("Close"), 184, 194);
    Cancel = button(QStringLiteral("Cancel"), QStringLiteral("Cancel"), 184, 222);
    // Set by hand because Tab would otherwise follow the order in which the widgets were created.
    setTabOrder(List1, Delete);
    setTabOrder(Delete, Manually);
    setTabOrder(Manually, cmClose);
    setTabOrder(cmClose, Cancel);
    setTabOrder(Cancel, cmModify);

    // Read as the store reads itself: each address with the description its item data names.
    for (const auto& f : FavoritesStore::favorites(m_c))
        FavoritesStore::appendPair(List1, List2, f.address, f.description);

    connect(Delete, &QPushButton::clicked, this, &frmFavorites::Delete_Click);
    connect(Manually, &QPushButton::clicked, this, &frmFavorites::Manually_Click);
    connect(cmModify, &QPushButton::clicked, this, &frmFavorites::cmModify_Click);
    connect(cmClose, &QPushButton::clicked, this, &frmFavorites::cmClose_Click);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmFavorites::openDialog(frmAddFav& dialog)
{
    // Queued because exec() below blocks: the call runs once the dialog's event loop is going. The
    // dialog is also the context object, so the call is dropped if the dialog is destroyed first.
    if (onDialogShown)
        QMetaObject::invokeMethod(
            &dialog, [this, &dialog] { onDialogShown(dialog); }, Qt::QueuedConnection);
    dialog.exec();
}

void frmFavorites::Delete_Click()
{
    const int row = List1->currentRow();
    // takeItem gives up ownership, so the item is deleted here. Its description stays: with item
    // data 0, 1 and 2, deleting the middle row leaves 0 and 2, which still name the right rows of
    // List2.
    if (row >= 0 && List1->item(row)->isSelected())
        delete List1->takeItem(row);
}

void frmFavorites::Manually_Click()
{
    // Can live on the stack, since exec() returns only after the dialog has closed.
    frmAddFav dialog(m_state, List1, List2, this);
    openDialog(dialog);
}

void frmFavorites::cmModify_Click()
{
    const int row = List1->currentRow();
    if (row < 0 || !List1->item(row)->isSelected())
        return;
    frmAddFav dialog(m_state, List1, List2, this);
    dialog.cmdAdd->setText(QStringLiteral("Save"));
    dialog.txtServer->setText(ListBox::text(List1, row));
    // The description is found through the item data, not through row, as the two differ once an
    // earlier address has been deleted.
    dialog.txtServerDesc->setText(ListBox::text(List2, ListBox::itemData(List1, row)));
    // The old texts are kept in the shared state because the dialog is given the lists but not the
    // row.
    m_state.OldFavServer = dialog.txtServer->text();
    m_state.OldFavDesc = dialog.txtServerDesc->text();
    dialog.setWindowTitle(QStringLiteral("Modify Favorite"));
    // Has to follow the reads above: once the item is taken, row means the next address or none.
    // The dialog therefore opens on a list without the old address.
    delete List1->takeItem(row);
    openDialog(dialog);
}

void frmFavorites::cmClose_Click()
{
    std::vector<FavoritesFile::Favorite> list;
    list.reserve(static_cast<size_t>(List1->count()));
    // Only descriptions that an address still points to are collected, so those of deleted
    // favourites end here.
    for (int i = 0; i < List1->count(); ++i)
        list.push_back({ListBox::text(List1, i), ListBox::text(List2, ListBox::itemData(List1, i))});
    // Written first and through a temporary file: a failed write leaves file and store as they were.
    if (const WriteResult w = FavoritesFile::write(ProgramFiles::Favorites, FavoritesFile::serialize(list)); !w.ok()) {
        prompts().ok(this,
                     QStringLiteral("Could not save the favorites to ") + ProgramFiles::Favorites + QStringLiteral(": ")
                         + w.reason() + QStringLiteral("\nThe old favorites are kept."),
                     Prompts::Icon::Exclamation);
        // The window stays open with its edits, so "Close" can be tried again.
        return;
    }
    // Rebuilds the links as well: item data 0 and 2 in this window become 0 and 1 in the main
    // lists.
    FavoritesStore::replace(m_c, list);
    accept();
}
