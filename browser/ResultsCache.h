#pragma once
#include "PingHistory.h"
#include "state/ProgramFiles.h"
#include "probe/HopEngine.h"
#include "probe/ProbeEngine.h"
#include <QDateTime>
#include <QString>
#include <QVector>

// The last refresh's results, kept in the user's cache folder so the next start shows them at
// once (greyed, with their age) until F5 asks again. Written whole through a temporary file after
// each refresh; a file that cannot be read is left alone and said, never trusted in part.
namespace ResultsCache {

struct Loaded {
    QVector<ProbeResult> rows;
    QDateTime when;    // of the refresh
    QString problem;   // why nothing was loaded, for a file that is there
    QString note;      // what was left out of a file that was loaded
    PingHistory history;
    QVector<HopResult> hops;   // counted hops, without their routes
};

// At most this many rows are kept: the answered first, then in the table's order.
constexpr int MaxRows = 20000;
constexpr qint64 MaxBytes = 32 * 1024 * 1024;

QByteArray serialize(const QVector<ProbeResult>& rows, const QDateTime& when, const PingHistory& history = {},
                     const QVector<HopResult>& hops = {});
Loaded parse(const QByteArray& bytes);
// Nothing (and no problem) when there is no file yet.
Loaded load(const QString& file = ProgramFiles::lastResults());
QString save(const QVector<ProbeResult>& rows, const QDateTime& when, const PingHistory& history,
             const QString& file = ProgramFiles::lastResults(), const QVector<HopResult>& hops = {});
// "Results of 21:30, 14 hours old — F5 to refresh"
QString ageText(const QDateTime& when, const QDateTime& now);
}
