/*
 * Asks the selected row's server for its status and shows the reply in a window that blocks until
 * closed. The row's item data finds the ServerTable record, and the reply is read from the shared
 * state.Text2.
 */
#include "ServerStatus.h"
#include "Q2Query.h"
#include "frmServinfo.h"
#include "widgets/MainControls.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "widgets/ListBox.h"
#include "net/DsSocket.h"
#include "net/ZentrovaMod.h"
#include <QLineEdit>
#include <QListWidget>

namespace ServerStatus {

void showForSelection(ProgramState& state, MainControls& c)
{
    const int row = c.List1->currentRow();
    if (row < 0 || !c.List1->item(row)->isSelected()) {
        prompts().ok(c.window, QStringLiteral("Pick a server from the list first."));
        return;
    }
    if (state.QueryBusy)
        return;   // one exchange at a time on the shared query values
    const int index = ListBox::itemData(c.List1, row);
    // Indexes start at 1: with three servers 1 to 3 pass, while 0 and 4 are ignored.
    if (index < 1 || index > state.ServerCount)
        return;
    const ServerRecord& r = state.ServerTable[index];
    c.txIPAddress->setText(ZentrovaMod::LongToAddr(r.address));
    if (!Q2Query::exchange(state, *c.dsSocket2, *c.Timer1, c.txIPAddress->text(), r.port, Q2Query::StatusStage))
        return;
    frmServinfo window(infoText(state.Text2), c.window);
    window.exec();
}

}
