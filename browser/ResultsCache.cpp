/*
 * Turns the results of a refresh, its ping history and its hop counts into one compact JSON object
 * and back. Saving runs from save through serialize and rowObject to an atomic replace of the
 * file; loading runs from load through parse to readRows and readHops, which fill a Loaded.
 * rowObject and rowFrom share their member names and the order inside the player arrays, so a
 * change to one needs the same change in the other. A damaged row fails the whole load, with the
 * reason in Loaded's problem, while a damaged hop count is passed over.
 */
#include "ResultsCache.h"
#include "serverlist/ServerTarget.h"
#include "state/ProgramFiles.h"
#include "state/AtomicFile.h"
#include "state/JsonSpans.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ResultsCache {
namespace {
// parse compares this with the version in the file and loads nothing when they differ. Raise it
// when rowFrom could no longer read rows written before a change; kept results are then dropped
// until the next save.
constexpr int Version = 1;

QJsonObject rowObject(const ProbeResult& r)
{
    QJsonObject o;
    o[QStringLiteral("listed")] = r.addressText;
    // A row without an IP gets neither member. rowFrom looks for "ip" alone to tell the two cases
    // apart, so the port has to be written whenever the address is.
    if (!r.ip.isNull()) {
        o[QStringLiteral("ip")] = r.ip.toString();
        o[QStringLiteral("port")] = r.port;
    }
    o[QStringLiteral("state")] = int(r.state);
    o[QStringLiteral("at")] = double(r.resultMs);
    o[QStringLiteral("ping")] = r.gamePingMs;
    o[QStringLiteral("icmp")] = r.icmpMs;
    o[QStringLiteral("jitter")] = r.jitterMs;
    o[QStringLiteral("sent")] = r.sent;
    o[QStringLiteral("attempts")] = r.queryAttempts;
    o[QStringLiteral("lost")] = r.lost;
    if (r.refused)
        o[QStringLiteral("refused")] = true;
    // A server down now keeps what it last said, and when.
    const bool seen = r.state == ProbeResult::State::Down && r.seenMs > 0;
    if (seen)
        o[QStringLiteral("seen")] = double(r.seenMs);
    if (r.state == ProbeResult::State::Answered || seen) {
        const StatusReply::Summary& s = r.summary();
        o[QStringLiteral("name")] = s.name;
        o[QStringLiteral("map")] = s.map;
        o[QStringLiteral("game")] = s.game;
        o[QStringLiteral("version")] = s.version;
        o[QStringLiteral("protocol")] = s.protocol;
        o[QStringLiteral("players")] = s.players;
        o[QStringLiteral("max")] = s.maxPlayers;
        o[QStringLiteral("needpass")] = s.needPass;
        QJsonArray names;
        // The order frags, ping, name is the format: rowFrom picks the three out by position.
        for (const StatusReply::Player& p : r.reply().players)
            names.append(QJsonArray{p.frags, p.ping, p.name});
        o[QStringLiteral("who")] = names;
    }
    return o;
}

std::optional<ProbeResult> rowFrom(const QJsonObject& o)
{
    ProbeResult r;
    r.addressText = o.value(QStringLiteral("listed")).toString();
    // Giving nothing here costs more than this row: readRows then clears the rows read so far and
    // reports the file as damaged.
    if (r.addressText.isEmpty())
        return std::nullopt;
    r.key = ServerTarget::read(r.addressText).key;   // read once, here
    if (o.contains(QStringLiteral("ip"))) {
        const auto ip = IpAddress::parse(o.value(QStringLiteral("ip")).toString());
        const int port = o.value(QStringLiteral("port")).toInt();
        // Checked while still an int, because the cast below would wrap: 70000 would become port
        // 4464.
        if (!ip || port <= 0 || port > 65535)
            return std::nullopt;
        r.ip = *ip;
        r.port = static_cast<quint16>(port);
    }
    // A missing or non-numeric state becomes -1, so it is turned away below instead of passing for
    // the state whose value is 0.
    const int state = o.value(QStringLiteral("state")).toInt(-1);
    if (state != int(ProbeResult::State::Answered) && state != int(ProbeResult::State::Down)
        && state != int(ProbeResult::State::BadAddress))
        return std::nullopt;   // a row still waiting, or a duplicate: nothing to show
    r.state = ProbeResult::State(state);
    r.resultMs = JsonSpans::timeMs(o.value(QStringLiteral("at")).toDouble());
    r.gamePingMs = o.value(QStringLiteral("ping")).toInt(-1);
    r.icmpMs = o.value(QStringLiteral("icmp")).toInt(-1);
    r.jitterMs = o.value(QStringLiteral("jitter")).toInt(-1);
    // Held at zero or more before lost is clamped against it, since std::clamp needs a lower bound
    // no greater than the upper. With sent 4 and lost 9 in the file, lost becomes 4, which keeps
    // the loss from going over the whole.
    r.sent = std::max(0, o.value(QStringLiteral("sent")).toInt());
    r.queryAttempts = std::max(0, o.value(QStringLiteral("attempts")).toInt());
    r.lost = std::clamp(o.value(QStringLiteral("lost")).toInt(), 0, r.sent);
    r.refused = r.state == ProbeResult::State::Down && o.value(QStringLiteral("refused")).toBool();
    if (r.state == ProbeResult::State::Down)
        r.seenMs = JsonSpans::timeMs(o.value(QStringLiteral("seen")).toDouble());
    if (r.state == ProbeResult::State::Answered || r.seenMs > 0) {
        ProbeResult::Texts& t = r.texts();
        t.summary.name = o.value(QStringLiteral("name")).toString();
        t.summary.map = o.value(QStringLiteral("map")).toString();
        t.summary.game = o.value(QStringLiteral("game")).toString();
        t.summary.version = o.value(QStringLiteral("version")).toString();
        t.summary.protocol = o.value(QStringLiteral("protocol")).toInt();
        t.summary.players = o.value(QStringLiteral("players")).toInt();
        t.summary.maxPlayers = o.value(QStringLiteral("max")).toInt();
        // Keeps the two lowest bits, so a 7 in the file becomes 3.
        t.summary.needPass = o.value(QStringLiteral("needpass")).toInt() & 3;
        for (const QJsonValue v : o.value(QStringLiteral("who")).toArray()) {
            const QJsonArray p = v.toArray();
            t.reply.players.append({p.at(0).toInt(), p.at(1).toInt(), p.at(2).toString()});
        }
    }
    r.stale = true;   // a result of then, not of now
    return r;
}
// The rows, each a server's or the file is damaged: false, with the problem said, for one that
// is not.
bool readRows(QByteArrayView rows, Loaded& l)
{
    bool damaged = false;
    // The callback returns false both for a bad row and at the limit, so the outcome alone does
    // not tell them apart; the damaged flag does. A file with no rows member is read as an empty
    // list, which is no error.
    const JsonSpans::Outcome read = JsonSpans::elements(
        rows.isNull() ? QByteArrayView("[]") : rows, [&](QByteArrayView row) {
            if (l.rows.size() >= MaxRows)
                return false;
            const QJsonDocument d = QJsonDocument::fromJson(row.toByteArray());
            const auto r = d.isObject() ? rowFrom(d.object()) : std::nullopt;
            if (!r) {
                damaged = true;
                return false;
            }
            l.rows.append(*r);
            return true;
        });
    // Tested before Stopped, because a bad row stops the reading too and would otherwise be
    // reported as a list cut at MaxRows.
    if (damaged || read == JsonSpans::Outcome::Malformed) {
        l.rows.clear();
        l.problem = QStringLiteral("it is damaged (a row that is no server's)");
        return false;
    }
    if (read == JsonSpans::Outcome::Stopped)
        l.note = QStringLiteral("only its first %1 servers were read").arg(MaxRows);
    return true;
}

// Counts of an earlier run, each [address, hops, when]; what is not one is passed over.
QVector<HopResult> readHops(QByteArrayView hops)
{
    QVector<HopResult> out;
    JsonSpans::elements(hops.isNull() ? QByteArrayView("[]") : hops, [&out](QByteArrayView item) {
        if (out.size() >= MaxRows)
            return false;
        const QJsonArray a = QJsonDocument::fromJson(item.toByteArray()).array();
        const auto ip = IpAddress::parse(a.at(0).toString());
        const int count = a.at(1).toInt(-1);
        // Accepts counts from 1 to 255; a missing count reads as -1 and fails here. The callback
        // still returns true afterwards, so one bad item does not end the list.
        if (ip && count >= 1 && count <= 255) {
            HopResult h;
            h.ip = *ip;
            h.state = HopResult::State::Counted;
            h.hops = count;
            h.countedMs = JsonSpans::timeMs(a.at(2).toDouble());
            out.append(h);
        }
        return true;
    });
    return out;
}
}

QByteArray serialize(const QVector<ProbeResult>& rows, const QDateTime& when, const PingHistory& history,
                     const QVector<HopResult>& hops)
{
    QJsonArray out;
    // The answered first: a master's refresh of many silent servers keeps what matters.
    for (bool answered : {true, false})
        for (const ProbeResult& r : rows) {
            // Leaves the inner loop alone. If the answered rows fill the limit, the second pass
            // starts and breaks at its first row.
            if (out.size() >= MaxRows)
                break;
            const bool isAnswered = r.state == ProbeResult::State::Answered;
            if (isAnswered != answered || r.state == ProbeResult::State::Duplicate
                || r.state == ProbeResult::State::Queued || r.state == ProbeResult::State::Probing)
                continue;
            out.append(rowObject(r));
        }
    QJsonObject top;
    top[QStringLiteral("version")] = Version;
    // A double holds whole numbers exactly up to 2^53, about 9e15, and present times in
    // milliseconds are near 1.7e12, so nothing is lost on the way through JSON.
    top[QStringLiteral("when")] = double(when.toMSecsSinceEpoch());
    top[QStringLiteral("rows")] = out;
    top[QStringLiteral("history")] = history.toJson();
    QJsonArray counted;
    for (const HopResult& h : hops)
        if (h.state == HopResult::State::Counted && counted.size() < MaxRows)
            counted.append(QJsonArray{h.ip.toString(), h.hops, double(h.countedMs)});
    top[QStringLiteral("hops")] = counted;
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

Loaded parse(const QByteArray& bytes)
{
    // Member by member and row by row: the file is read into what is kept, never into a whole
    // document of it.
    Loaded l;
    // These views own no memory, so bytes has to stay as it is until readRows, fromJsonText and
    // readHops are done with them. A member the file lacks leaves its view null.
    QByteArrayView rows, history, version, when, hops;
    const JsonSpans::Outcome top = JsonSpans::members(bytes, [&](const QString& key, QByteArrayView value) {
        if (key == QLatin1String("rows"))
            rows = value;
        else if (key == QLatin1String("history"))
            history = value;
        else if (key == QLatin1String("version"))
            version = value;
        else if (key == QLatin1String("when"))
            when = value;
        else if (key == QLatin1String("hops"))
            hops = value;
        // Going on after an unknown key lets a file with extra members still load.
        return true;
    });
    if (top != JsonSpans::Outcome::Done) {
        l.problem = QStringLiteral("it is damaged (it is no JSON object)");
        return l;
    }
    // Compared as raw text, not as a number: with Version 1 the value has to be exactly the
    // character 1. A file without the member fails here too.
    if (version != QByteArrayView(QByteArray::number(Version))) {
        l.problem = QStringLiteral("it was written by another version");
        return l;
    }
    // Rows come first, so a file that fails on them returns with its problem set and with no time,
    // history or hops filled in.
    if (!readRows(rows, l))
        return l;
    l.when = QDateTime::fromMSecsSinceEpoch(JsonSpans::timeMs(when.toByteArray().toDouble()));
    if (!history.isNull())
        l.history = PingHistory::fromJsonText(history);
    l.hops = readHops(hops);
    return l;
}

Loaded load(const QString& file)
{
    // exists() follows links and is false for one whose target is gone. The second test sends such
    // a link on to readOwn instead of treating it as no file yet.
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
        return {};
    Loaded l;
    QByteArray bytes;
    if (!AtomicFile::readOwn(file, MaxBytes, &bytes, &l.problem))
        return l;
    return parse(bytes);
}

QString save(const QVector<ProbeResult>& rows, const QDateTime& when, const PingHistory& history, const QString& file,
             const QVector<HopResult>& hops)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return QStringLiteral("the folder %1 cannot be made").arg(QFileInfo(file).absolutePath());
    // A link in its place is replaced, never written through.
    const WriteResult w = AtomicFile::replace(file, serialize(rows, when, history, hops));
    // An empty string means success; ResultsKeeper passes on anything else as a failure.
    return w.ok() ? QString() : w.reason();
}

QString ageText(const QDateTime& when, const QDateTime& now)
{
    // Whole minutes, rounded down, and at least 0 if the clock has been set back since. So 59
    // seconds is "just now", 119 minutes is "1 hour old", 845 minutes is "14 hours old", and 2880
    // minutes is the first to be given in days.
    const qint64 minutes = std::max<qint64>(0, when.secsTo(now) / 60);
    const QString age = minutes < 1 ? QStringLiteral("just now")
        : minutes < 60              ? QStringLiteral("%1 min old").arg(minutes)
        : minutes < 120             ? QStringLiteral("1 hour old")
        : minutes < 48 * 60         ? QStringLiteral("%1 hours old").arg(minutes / 60)
                                    : QStringLiteral("%1 days old").arg(minutes / (24 * 60));
    // daysTo counts changes of date, not spans of 24 hours: results of 23:50 looked at by 00:10
    // are "20 min old" but still carry their date.
    return QStringLiteral("Results of %1, %2 \u2014 F5 to refresh")
        .arg(when.toString(when.daysTo(now) >= 1 ? QStringLiteral("d MMM HH:mm") : QStringLiteral("HH:mm")), age);
}
}
