/*
 * Holds the one state object that the windows share, and keeps its server table 1-based.
 */
#include "ProgramState.h"

namespace {
ProgramState g_state;
}

ProgramState& programState() { return g_state; }
void resetProgramState() { g_state = ProgramState{}; }

void ProgramState::clearServerTable()
{
    ServerTable.assign(1, ServerRecord{});
    ServerCount = 0;
}

void ProgramState::appendServer(const ServerRecord& record)
{
    ++ServerCount;
    // The first append finds size 1, not above 2, and resizes to 3: index 0, the record, one
    // spare.
    if (static_cast<qint32>(ServerTable.size()) <= ServerCount + 1)
        ServerTable.resize(ServerCount + 2);
    ServerTable[ServerCount] = record;
}
