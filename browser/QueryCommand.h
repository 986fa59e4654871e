#pragma once
#include <QStringList>
#include <QVector>

class QTextStream;
class ServerTableModel;

// "zentrova --query": one browser refresh on the command line, with no window and no display,
// its results printed as a table, JSON or CSV.
namespace QueryCommand {

// Whether these arguments (the program's name first) ask for a query, help or the version:
// then nothing graphical is to be made.
bool wanted(const QStringList& arguments);

// Runs them: the exit status (0 when a server answered, 1 when none did, 2 on a usage error).
// Progress goes to `err` when `progress` (standard error is a terminal).
int run(const QStringList& arguments, QTextStream& out, QTextStream& err, bool progress);

// The rows a refresh left, in the table's columns; servers named twice are shown once.
QString table(const ServerTableModel& rows);
QString csv(const ServerTableModel& rows);
QString json(const ServerTableModel& rows);
}
