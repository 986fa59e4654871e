#pragma once

struct ProgramState;
class frmMatch;
class EchoService;

// "Ping" in the matcher: adds the local player and measures every server from this machine.
class MatchRun {
public:
    MatchRun(ProgramState& state, frmMatch& window, EchoService& echo);
    void run();

    static constexpr int PingTtl = 250;
    static constexpr int PingTimeoutMs = 200;
    static constexpr int HopTimeoutMs = 2700;
    static constexpr int HopSecondsLimit = 15;

private:
    void probe(int server);
    ProgramState& m_state;
    frmMatch& m_w;
    EchoService& m_echo;
};
