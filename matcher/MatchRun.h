#pragma once

#include "MatchControls.h"

struct ProgramState;
class EchoService;

// "Ping" in the matcher: adds the local player and measures every server from this machine.
class MatchRun {
public:
    MatchRun(ProgramState& state, const MatchControls& controls, EchoService& echo);
    void run();

    static constexpr int PingTtl = 250;
    static constexpr int PingTimeoutMs = 200;
    static constexpr int HopTimeoutMs = 2700;
    static constexpr int HopSecondsLimit = 15;

private:
    void probe(int server);
    ProgramState& m_state;
    const MatchControls& m_w;
    EchoService& m_echo;
};
