#pragma once
#include <QString>

struct ProgramState;
struct MainControls;
class ListDownload;
class EchoService;

// "Refresh List" and "Fav Refresh": download the list, then ping, query and list every
// favourite and every downloaded server.
class RefreshRun {
public:
    RefreshRun(ProgramState& state, MainControls& controls, ListDownload& download, EchoService& echo);
    void run();

    static constexpr int EchoTimeoutMs = 200;

private:
    enum class Answer { None, Yes, No };
    Answer askContinue();
    void stopAfterNo();
    void setBusy();
    void endRun();
    // False when the program is closing and the run must stop.
    bool download(Answer& answer);
    void measure(const QString& entry, bool favorite);
    // Each false when the window closed meanwhile.
    bool measureFavorites();
    bool measureList();
    bool measureEach(class QListWidget* list, bool favorite);
    static bool isIpv6(const QString& entry);
    void sayIpv6Skipped(int count, const QString& one, const QString& many);

    ProgramState& m_state;
    MainControls& m_c;
    ListDownload& m_download;
    EchoService& m_echo;
};
