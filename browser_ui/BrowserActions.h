#pragma once
#include "launch/GameLaunch.h"
#include <QList>
#include <QString>
#include <functional>

class QWidget;
class RefreshSession;
class frmMatch;

// What the browser's buttons do beyond the session: start the game, and hand a refresh to the
// Ping Matcher. Each asks through the program's prompts and says its outcome for the status line.
namespace BrowserActions {

// The game, chosen once when none is set: `chosen` keeps it for this run (for when the settings
// file cannot), `told` hears of a new choice.
struct Game {
    QString chosen;
    std::function<void(const QString&)> told;
};
// Starts the game connected to `address`; the status line's words, empty when nothing started.
// The files that hand the game its passwords go to *handed, to be removed once it has read them.
QString connect(const QString& address, Game& game, QWidget* parent, const GameLaunch::Join& join = {},
                QStringList* handed = nullptr);

// "Save for the Ping Matcher": these rows' answered servers, in this order.
QString saveForMatcher(const RefreshSession& session, const QList<int>& rows, QWidget* parent);
// "Compare with group…": a group's saved lists and this refresh as one more player.
void compareWithGroup(const RefreshSession& session, QWidget* parent, const std::function<void(frmMatch&)>& shown);
}
