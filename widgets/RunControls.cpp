/*
 * Switches the main window's controls at the start and end of a run; begin() and end() both take
 * their list from held(), so the pair must be called with the same Run.
 */
#include "RunControls.h"
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <vector>

namespace RunControls {
namespace {
// A hop count leaves Fav Refresh and Add to Favorites to the player.
std::vector<QWidget*> held(const MainControls& c, Run run)
{
    if (run == Run::Refresh)
        return {c.Command2, c.Command8, c.txTTL, c.Text4, c.cmAddFav, c.Command7};
    return {c.Command2, c.txTTL, c.Text4, c.Command7};
}
}

void begin(const MainControls& c, Run run)
{
    c.Command1->setEnabled(true);
    for (QWidget* w : held(c, run))
        w->setEnabled(false);
    // Not part of held(), so end() does not turn it back on.
    c.Command6->setEnabled(false);
    c.mnuPing->setEnabled(false);
}

void end(const MainControls& c, Run run)
{
    for (QWidget* w : held(c, run))
        w->setEnabled(true);
    c.mnuPing->setEnabled(true);
    c.Command1->setEnabled(false);
    c.Shape1->setVisible(false);
    c.Shape2->setVisible(false);
}
}
