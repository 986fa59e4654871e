/*
 * A small modal dialog that appends an address and description to the two lists it was given. It
 * also serves for modifying, which it recognises by the word "Modify" in its window title. Since
 * both buttons can only append, the code opening it to modify must take the old pair out of the
 * lists first and keep it in OldFavServer and OldFavDesc.
 */
#include "widgets/UiFonts.h"
#include "frmAddFav.h"
#include "FavoritesStore.h"
#include "state/ProgramState.h"
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

frmAddFav::frmAddFav(ProgramState& state, QListWidget* list1, QListWidget* list2, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),   // no close box
      m_state(state),
      m_list1(list1),
      m_list2(list2)
{
    setObjectName(QStringLiteral("frmAddFav"));
    setFont(UiFonts::ui());
    setWindowTitle(QStringLiteral("Add Favorite"));
    setModal(true);
    setFixedSize(223, 123);
    lblServer = new QLabel(QStringLiteral("Server (IP:Port)"), this);
    lblServer->setGeometry(8, 6, 200, 16);
    txtServer = new QLineEdit(this);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtServer->setGeometry(8, 22, 207, 20);
    lblServerDesc = new QLabel(QStringLiteral("Server Description"), this);
    lblServerDesc->setGeometry(8, 46, 200, 16);
    txtServerDesc = new QLineEdit(this);
    txtServerDesc->setObjectName(QStringLiteral("txtServerDesc"));
    txtServerDesc->setMaxLength(50);
    txtServerDesc->setGeometry(8, 62, 207, 20);
    cmdAdd = new QPushButton(QStringLiteral("Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd->setGeometry(8, 92, 80, 24);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(135, 92, 80, 24);
    // With auto-default off, pressing Enter in a text field does not click either button.
    cmdAdd->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    setTabOrder(txtServer, txtServerDesc);
    setTabOrder(txtServerDesc, cmdAdd);
    setTabOrder(cmdAdd, cmdCancel);
    connect(cmdAdd, &QPushButton::clicked, this, &frmAddFav::cmdAdd_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddFav::cmdCancel_Click);
}

void frmAddFav::cmdAdd_Click()
{
    // Changes the lists only; nothing is written to the favourites file here.
    FavoritesStore::appendPair(m_list1, m_list2, txtServer->text(), txtServerDesc->text());
    done(Accepted);
}

void frmAddFav::cmdCancel_Click()
{
    // Puts the old pair back at the end of the lists, so a cancelled change loses nothing.
    if (windowTitle().contains(QLatin1String("Modify")))
        FavoritesStore::appendPair(m_list1, m_list2, m_state.OldFavServer, m_state.OldFavDesc);
    // Calls done() and not reject(), which is overridden to call this method and would recurse
    // without end.
    done(Rejected);
}
