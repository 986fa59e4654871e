#pragma once
#include "IpAddress.h"
#include <QString>
#include <QVector>
#include <functional>

class QObject;

// Host names looked up on threads of their own that nobody waits for: a name service that never
// answers holds up neither a refresh (the caller bounds its own wait) nor the program's exit, as
// a pooled look-up that must be joined would (ten seconds and more of the resolver's retries).
namespace NameLookup {

struct Result {
    // NoAnswer: the name service could not be reached or gave no answer (EAI_AGAIN).
    enum class Outcome { Found, NotFound, NoAnswer, Failed };
    Outcome outcome = Outcome::Failed;
    QVector<IpAddress> addresses;   // in the resolver's order
    QString problem;                // for Failed, the resolver's words
};

// Starts looking `host` up; `done` runs on `context`'s thread with the answer, unless `context`
// is gone or the look-up was abandoned first. The look-up's number.
int start(const QString& host, QObject* context, std::function<void(const Result&)> done);
// What became of a look-up that found no address, as a sentence: "`what` `host` was not found."
// or "... could not be looked up: the name service did not answer."
QString sentence(const QString& what, const QString& host, const Result& result);
// The same for one whose answer did not come in `waitedMs`.
QString unanswered(const QString& what, const QString& host, int waitedMs);
// Its answer is not wanted any more (the thread runs on, and its answer is dropped).
void abandon(int id);
}
