/*
 * Links the program's state to the list file dialogs: saving passes the servers from slot 1 on,
 * and loading touches the matcher data only after a file was read.
 */
#include "ListFileCommands.h"
#include "ListFileDialogs.h"
#include "state/ProgramState.h"

namespace ListFileCommands {

void saveMainList(ProgramState& state, QWidget* parent)
{
    ListFileDialogs::saveOneList({state.ServerTable.begin() + 1, state.ServerTable.begin() + 1 + state.ServerCount},
                                 parent);
}

bool load(ProgramState& state, QWidget* parent)
{
    const auto lists = ListFileDialogs::open(parent);
    if (!lists)
        return false;
    ListFile::toMatcher(*lists, state);
    return true;
}

}
