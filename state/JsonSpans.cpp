/*
 * Walks one level of a JSON object or array and hands out each value's bytes unparsed. members()
 * and elements() both run items(), which checks the punctuation and asks valueEnd() where a value
 * stops. The spans are views into the caller's text and last only as long as it does. Values are
 * handed out before the rest is checked, so a Malformed outcome can follow calls already made.
 */
#include "JsonSpans.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace JsonSpans {
namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype skipBlanks(QByteArrayView t, qsizetype at)
{
    while (at < t.size() && blank(t[at]))
        ++at;
    return at;
}

// One past the string's closing quote; `at` is its opening one.
qsizetype stringEnd(QByteArrayView t, qsizetype at)
{
    for (qsizetype i = at + 1; i < t.size(); ++i) {
        // The byte after a backslash is skipped, so an escaped quote does not end the string.
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    return -1;
}

// Between the brackets of an object or an array: the spans of its items, keys checked for objects.
Outcome items(QByteArrayView t, char open, const std::function<bool(QByteArrayView key, QByteArrayView value)>& each)
{
    qsizetype at = skipBlanks(t, 0);
    if (at >= t.size() || t[at] != open)
        return Outcome::Malformed;
    const char close = open == '{' ? '}' : ']';
    at = skipBlanks(t, at + 1);
    // An empty container is settled here, so the loop can demand an item after each comma: "[1,]"
    // is malformed. Only blanks may follow the closing bracket.
    if (at < t.size() && t[at] == close)
        return skipBlanks(t, at + 1) == t.size() ? Outcome::Done : Outcome::Malformed;
    for (;;) {
        QByteArrayView key;
        if (open == '{') {
            if (at >= t.size() || t[at] != '"')
                return Outcome::Malformed;
            const qsizetype end = stringEnd(t, at);
            if (end < 0)
                return Outcome::Malformed;
            // The span keeps its quotes, which members() needs to parse it as a JSON string.
            key = t.sliced(at, end - at);
            at = skipBlanks(t, end);
            if (at >= t.size() || t[at] != ':')
                return Outcome::Malformed;
            at = skipBlanks(t, at + 1);
        }
        const qsizetype end = valueEnd(t, at);
        if (end < 0)
            return Outcome::Malformed;
        // Stops at once with the rest unread: "[1,2" is Stopped, not Malformed, if `each` refuses
        // the 1.
        if (!each(key, t.sliced(at, end - at)))
            return Outcome::Stopped;
        at = skipBlanks(t, end);
        if (at >= t.size())
            return Outcome::Malformed;
        if (t[at] == close)
            return skipBlanks(t, at + 1) == t.size() ? Outcome::Done : Outcome::Malformed;
        if (t[at] != ',')
            return Outcome::Malformed;
        at = skipBlanks(t, at + 1);
    }
}
}

qsizetype valueEnd(QByteArrayView t, qsizetype at)
{
    at = skipBlanks(t, at);
    if (at >= t.size())
        return -1;
    if (t[at] == '"')
        return stringEnd(t, at);
    if (t[at] != '{' && t[at] != '[') {
        const qsizetype from = at;
        while (at < t.size() && !blank(t[at]) && t[at] != ',' && t[at] != '}' && t[at] != ']')
            ++at;
        // No byte taken means no value, as where a "," or a closing bracket stands in its place.
        return at > from ? at : -1;
    }
    // Brackets counted, strings passed over whole; that they pair up is checked where parsed.
    int depth = 0;
    // For {"a":[1]} the depth goes 1, 2, 1, 0 and the result is 9. Both bracket kinds share one
    // count.
    for (qsizetype i = at; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') {
            i = stringEnd(t, i);
            if (i < 0)
                return -1;
            // stringEnd() is already past the quote and the loop adds one more; without this step
            // a bracket right after a string would be missed.
            --i;
        } else if (c == '{' || c == '[') {
            if (++depth > 64)
                return -1;   // deeper than anything this program writes
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

Outcome members(QByteArrayView text, const std::function<bool(const QString& key, QByteArrayView value)>& each)
{
    // A bad key ends the walk by returning false, which items() reports as Stopped; the flag turns
    // that into Malformed.
    bool badKey = false;
    const Outcome o = items(text, '{', [&](QByteArrayView key, QByteArrayView value) {
        // The key as JSON reads it, escapes and all.
        const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + key.toByteArray() + ']');
        // The key is parsed inside brackets, as a one-element array, because a document's top
        // level is an array or object. "a\/b" comes out as a/b.
        if (!d.isArray()) {
            badKey = true;
            return false;
        }
        return each(d.array().at(0).toString(), value);
    });
    return badKey ? Outcome::Malformed : o;
}

Outcome elements(QByteArrayView text, const std::function<bool(QByteArrayView value)>& each)
{
    // Array items have no key; items() passes an empty one, dropped here.
    return items(text, '[', [&](QByteArrayView, QByteArrayView value) { return each(value); });
}

qint64 timeMs(double value)
{
    // Up to the year 9999: QDateTime's own range, far inside a qint64's.
    constexpr double Latest = 253402300799999.0;
    // The range is tested before the cast, since converting a double that a qint64 cannot hold is
    // undefined. Fractions are cut: 1500.7 gives 1500.
    return std::isfinite(value) && value >= 0 && value <= Latest ? qint64(value) : 0;
}
}
