#include "ListFileCommands.h"
#include "ListFileDialogs.h"
#include "state/ProgramState.h"

namespace ListFileCommands {

void saveMainList(ProgramState& state, QWidget* parent)
{
    ListFileDialogs::saveOneList({state.ServerTable.begin() + 1, state.ServerTable.begin() + 1 + state.ServerCount},
                                 parent);
}

void saveMatcherLists(ProgramState& state, QWidget* parent)
{
    const QString path = ListFileDialogs::chooseSaveFile(parent);
    if (path.isEmpty())
        return;
    ListFile::Lists lists;
    lists.playerCount = state.PlayerCount;
    lists.serverCount = state.MatchServerCount;
    for (int p = 1; p <= state.PlayerCount; ++p) {
        lists.names.push_back(state.PlayerNames[p]);
        lists.records.emplace_back(state.PlayerRecords[p].begin() + 1,
                                   state.PlayerRecords[p].begin() + 1 + state.MatchServerCount);
    }
    ListFileDialogs::writeOrTell(parent, path, lists);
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
