#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

// A JSON text read a value at a time: the spans of an object's members or an array's elements,
// each parsed alone where it is wanted. A large file costs its bytes and what is kept of it,
// never a whole document's tree (a million small rows make one of 300 MB).
namespace JsonSpans {

enum class Outcome { Done, Stopped, Malformed };

// The end of the value that starts at `at` (blanks before it skipped): one past its last byte,
// or -1 when it is cut short or no value. Scalars are taken as they stand; the parse of a span
// says whether one is good.
qsizetype valueEnd(QByteArrayView text, qsizetype at);
// Each member of the object in `text`, in order, until `each` returns false.
Outcome members(QByteArrayView text, const std::function<bool(const QString& key, QByteArrayView value)>& each);
// Each element of the array in `text`, in order, until `each` returns false.
Outcome elements(QByteArrayView text, const std::function<bool(QByteArrayView value)>& each);
// A time in ms since the epoch as a file wrote it (a JSON number): 0 for anything that is no
// such time (not finite, negative, or past what a 64-bit count and a date can hold).
qint64 timeMs(double value);
}
