#pragma once

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QWidget;
class IntervalTimer;
class DsSocket;

// The main window's named controls that the runs read and write. Declared here, low in
// the layers, so that no library below the window depends on the window class. What each
// numbered or prefixed name is: docs/NAMES.md.
struct MainControls {
    QWidget* window = nullptr;
    QLineEdit* txIPAddress = nullptr;         // "Server IP:" box: the server being probed (disabled)
    QComboBox* Text1 = nullptr;               // "Location of List": the list URL
    QLineEdit* Text4 = nullptr;               // "Ping Limit:" in milliseconds
    QLineEdit* txTTL = nullptr;               // "Time To Live ((TTL) :" of the echo requests
    QLabel* Label14 = nullptr;                // after "List Count:": the downloaded list lines
    QLabel* lbHops = nullptr;                 // the "Hops" heading, shown once hops are counted
    QLabel* Statusbar = nullptr;              // the status line
    QFrame* Shape1 = nullptr;                 // the progress frame of a run
    QFrame* Shape2 = nullptr;                 // the red progress bar inside it
    QListWidget* List1 = nullptr;             // the server list: 90-character lines, item data = record index
    QListWidget* lbReturn = nullptr;          // "Return Information :": the message log
    QListWidget* lbHost = nullptr;            // hidden: the downloaded list lines
    QListWidget* lbFav = nullptr;             // hidden: the favourites' addresses, item data = description row
    QListWidget* lbFavDesc = nullptr;         // hidden: the favourites' descriptions
    QPushButton* Command1 = nullptr;          // "Cancel"
    QPushButton* Command2 = nullptr;          // "Refresh List"
    QPushButton* Command6 = nullptr;          // "Server Info"
    QPushButton* Command7 = nullptr;          // "Count Hops"
    QPushButton* Command8 = nullptr;          // "Fav Refresh"
    QPushButton* cmAddFav = nullptr;          // "Add to Favorites"
    QMenu* mnuPing = nullptr;                 // "&Ping"
    QAction* mnuqp[2] = {nullptr, nullptr};   // "&Quick Ping", "&Regular Ping"
    IntervalTimer* Timer1 = nullptr;          // the waits' one-second counter (SecondsCount)
    DsSocket* dsSocket1 = nullptr;            // list download (stream)
    DsSocket* dsSocket2 = nullptr;            // queries (datagram)
};
