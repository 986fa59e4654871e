#pragma once

struct ProgramState;
struct MainControls;
class EchoService;

// "Count Hops": for every row, echo requests with a rising time-to-live until the server answers.
class HopCount {
public:
    HopCount(ProgramState& state, MainControls& controls, EchoService& echo);
    void run();

    static constexpr int EchoTimeoutMs = 2700;
    static constexpr int StarAfterSeconds = 5;

private:
    int countRow(int row);
    ProgramState& m_state;
    MainControls& m_c;
    EchoService& m_echo;
};
