#pragma once
#include "ServerRecord.h"
#include <QString>
#include <QStringList>
#include <vector>

// Where a click on the tray icon stands: a first click waits 500 ms for a second one.
enum class TrayClick : qint32 { None = 0, WaitingForSecond = 1, Single = 3 };

// The state every window shares, for the whole run. Plain data: handlers write it,
// waiting loops read it, all on the one user-interface thread.
struct ProgramState {
    qint16 CancelFlag = 0;
    bool FavOnly = false;
    qint32 SecondsCount = 0;
    qint32 SplashCount = 0;
    qint32 QueryStage = 0;
    QString ReplyText;
    QString Text2;   // the hidden text box that also receives each datagram

    std::vector<ServerRecord> ServerTable = std::vector<ServerRecord>(1);   // index 0 unused
    qint32 ServerCount = 0;

    QString ListUrl;
    bool DownloadActive = false;
    qint32 BytesReceived = 0;

    QString OldFavServer;
    QString OldFavDesc;

    // Matcher data: names and records 1-based, index 0 unused.
    qint32 PlayerCount = 0;
    qint32 MatchServerCount = 0;
    std::vector<QString> PlayerNames;
    std::vector<std::vector<ServerRecord>> PlayerRecords;

    QString GamePath;

    std::vector<ServerRecord> LauncherRecords;   // 0-based, one more than the favourites

    TrayClick TrayState = TrayClick::None;
    QString TaskbarEdgeText;

    // True while a query exchange waits, so that no second one starts on the shared values.
    bool QueryBusy = false;

    void clearServerTable();
    void appendServer(const ServerRecord& record);   // ServerCount + 1, record at the new index
};

ProgramState& programState();
void resetProgramState();
