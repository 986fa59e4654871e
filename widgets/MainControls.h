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
// the layers, so that no library below the window depends on the window class.
struct MainControls {
    QWidget* window = nullptr;
    QLineEdit* txIPAddress = nullptr;
    QComboBox* Text1 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* txTTL = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* lbHops = nullptr;
    QLabel* Statusbar = nullptr;
    QFrame* Shape1 = nullptr;
    QFrame* Shape2 = nullptr;
    QListWidget* List1 = nullptr;
    QListWidget* lbReturn = nullptr;
    QListWidget* lbHost = nullptr;
    QListWidget* lbFav = nullptr;
    QListWidget* lbFavDesc = nullptr;
    QPushButton* Command1 = nullptr;   // Cancel
    QPushButton* Command2 = nullptr;   // Refresh List
    QPushButton* Command6 = nullptr;   // Server Info
    QPushButton* Command7 = nullptr;   // Count Hops
    QPushButton* Command8 = nullptr;   // Fav Refresh
    QPushButton* cmAddFav = nullptr;
    QMenu* mnuPing = nullptr;
    QAction* mnuqp[2] = {nullptr, nullptr};
    IntervalTimer* Timer1 = nullptr;
    DsSocket* dsSocket1 = nullptr;     // list download (stream)
    DsSocket* dsSocket2 = nullptr;     // queries (datagram)
};
