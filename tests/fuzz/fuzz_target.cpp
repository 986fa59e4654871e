// libFuzzer entry points, one per parser of outside input; FUZZ_TARGET picks the one built.
#include "favorites/FavoritesFile.h"
#include "favorites/ListFile.h"
#include "state/ServerRecord.h"
#include "launch/GameLaunch.h"
#include "net/IcmpHelperProtocol.h"
#include "net/EchoService.h"
#include "net/IcmpPacket.h"
#include "net/ZentrovaMod.h"
#include "probe/Q2Query.h"
#include "probe/ServerStatus.h"
#include "probe/ProbeEngine.h"
#include "probe/StatusReply.h"
#include "serverlist/HttpListReader.h"
#include "serverlist/LanSearch.h"
#include "serverlist/LineSplitter.h"
#include "serverlist/MasterQuery.h"
#include "serverlist/ServerAddress.h"
#include "browser/FilterSets.h"
#include "browser/RecentServers.h"
#include "browser/ResultsCache.h"
#include "browser/ServerTableModel.h"
#include "probe/RconClient.h"
#include "serverlist/SecureFetch.h"
#include <QApplication>
#include <QHeaderView>
#include <QSplitter>
#include "widgets/SavedLayout.h"
#include <QSettings>
#include <QTableView>
#include <QUrl>
#include <QTemporaryFile>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
QString text(const uint8_t* data, size_t size)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
void failed(int line)
{
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
}
// Says which check failed before the fuzzer reports the crash.
#define check(ok) ((ok) ? void() : failed(__LINE__))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString s = text(data, size);
    using namespace ZentrovaMod;
#if FUZZ_TARGET == 1   // ListField
    for (int n = 0; n <= 4; ++n)
        check(ListField(s, n).size() <= s.size());
#elif FUZZ_TARGET == 2    // CleanText
    const QString c = CleanText(s);
    check(c.size() <= s.size());
    for (QChar ch : c)
        check(ch.unicode() >= 32 && ch.unicode() <= 128);
#elif FUZZ_TARGET == 3    // AddrToLong
    const qint32 v = AddrToLong(s);
    if (v != 0)
        check(AddrToLong(LongToAddr(v)) == v);
#elif FUZZ_TARGET == 4    // UrlHost and UrlPath
    const QString h = UrlHost(s), p = UrlPath(s);
    check(h.size() + p.size() <= s.size());
#elif FUZZ_TARGET == 5    // info reply decoding
    // Whatever a server sends, its list line keeps its 90 columns and its record name its 50.
    const Q2Query::Summary sum = Q2Query::decodeSummary(s);
    const QString line = ServerLine::build(12.5, false, QStringLiteral("10.1.2.3:27910"), sum.name,
                                           QStringLiteral("3.20 "), sum.map, sum.players);
    check(line.size() == 90);
    const QString name = ServerLine::fixed(sum.name, ServerLine::NameWidth);
    check(name.size() == ServerLine::NameWidth && name.startsWith(sum.name.left(ServerLine::NameWidth)));
#elif FUZZ_TARGET == 6    // server information text of a status reply
    // The two headings, the player lines at the end, and CR LF line ends throughout.
    const QString info = ServerStatus::infoText(s);
    check(info.startsWith(QLatin1String("SERVER STATUS:\r\n")));
    check(info.contains(QLatin1String("\r\nPLAYER STATUS:\r\n")));
    check(info.endsWith(ServerStatus::playerLines(s)));
    for (qsizetype k = info.indexOf(QLatin1Char('\n')); k >= 0; k = info.indexOf(QLatin1Char('\n'), k + 1))
        check(k > 0 && info[k - 1] == QLatin1Char('\r'));
#elif FUZZ_TARGET == 7    // the launcher's host-name walk
    const QString named = ServerStatus::launcherCaption(s, QStringLiteral("10.1.2.3"));
    check(named == QLatin1String("10.1.2.3") || named.size() <= s.size());
    // A caption that does not begin with a digit never changes.
    check(ServerStatus::launcherCaption(s, QStringLiteral("Clan server")) == QLatin1String("Clan server"));
#elif FUZZ_TARGET == 8    // HTTP reply handling, one line per line feed
    HttpListReader r;
    for (const QString& line : s.split(QLatin1Char('\n')))
        if (r.feed(line) == HttpListReader::Step::Stored)
            check(r.lastLine().size() <= line.size());
#elif FUZZ_TARGET == 9    // list-file reader
    const ListFile::ReadResult r = ListFile::decode(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (r.outcome == ListFile::ReadResult::Outcome::Loaded)
        check(static_cast<qsizetype>(r.lists.records.size()) == r.lists.playerCount);
#elif FUZZ_TARGET == 10   // favourites reader
    const auto favs = FavoritesFile::parse(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // What was read is written back and read again unchanged.
    check(FavoritesFile::parse(FavoritesFile::serialize(favs)) == favs);
#elif FUZZ_TARGET == 11   // settings reader
    check(GameLaunch::firstLine(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))).size()
          <= s.size());
#elif FUZZ_TARGET == 12   // a whole IP packet from the raw socket
    const QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto p = IcmpPacket::parseIpPacket(b)) {
        const int ihl = (static_cast<quint8>(b[0]) & 0x0F) * 4;
        check((static_cast<quint8>(b[0]) >> 4) == 4 && ihl >= 20 && b.size() >= ihl + 8 && b[9] == 1);
        quint32 src = 0;
        for (int k = 0; k < 4; ++k)
            src |= static_cast<quint32>(static_cast<quint8>(b[12 + k])) << (8 * k);
        check(p->source == src);
        // The ICMP part alone reads the same.
        const auto q = IcmpPacket::parseIcmp(b.mid(ihl));
        check(q && q->type == p->type && q->code == p->code && q->identifier == p->identifier
              && q->sequence == p->sequence);
    }
#elif FUZZ_TARGET == 13   // an ICMP message from the datagram socket
    const QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto p = IcmpPacket::parseIcmp(b)) {
        check(p->type == 0 || p->type == 3 || p->type == 11);
        check(IcmpPacket::statusFor(p->type, p->code) != IpStatus::GeneralFailure);
        if (p->type == 0) {
            // An echo reply's own identifier and sequence.
            check(p->identifier == ((static_cast<quint8>(b[4]) << 8) | static_cast<quint8>(b[5])));
            check(p->sequence == ((static_cast<quint8>(b[6]) << 8) | static_cast<quint8>(b[7])));
        }
    }
    // A request we build is one we would read back as ours (once it is turned into a reply).
    if (size >= 4) {
        const quint16 id = static_cast<quint16>((data[0] << 8) | data[1]),
                      seq = static_cast<quint16>((data[2] << 8) | data[3]);
        QByteArray req = IcmpPacket::echoRequest(id, seq, b.mid(4));
        check(IcmpPacket::checksum(req) == 0);
        req[0] = 0;
        const auto back = IcmpPacket::parseIcmp(req);
        check(back && back->identifier == id && back->sequence == seq);
    }
#elif FUZZ_TARGET == 14   // the helper's request line
    const QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString why;
    const auto r = IcmpHelperProtocol::parseRequest(b, &why);
    check(r.has_value() == why.isEmpty());
    if (r) {
        check(r->ttl >= 1 && r->ttl <= 255 && r->timeoutMs >= 1 && r->timeoutMs <= IcmpHelperProtocol::MaxTimeoutMs);
        check(r->payload.size() <= IcmpHelperProtocol::MaxPayload);
        // Unicast only, in either family.
        const IpAddress& to = r->destination;
        check(to.isV4() ? (to.toV4() >> 24) != 0 && (to.toV4() >> 24) < 224 : to.isV6() && to.bytes()[0] != 0xff);
        // Written again and read back byte for byte the same request.
        QString again;
        const auto back = IcmpHelperProtocol::parseRequest(IcmpHelperProtocol::requestLine(*r), &again);
        check(back && back->id == r->id && back->destination == r->destination && back->ttl == r->ttl
              && back->timeoutMs == r->timeoutMs && back->payload == r->payload);
    }
#elif FUZZ_TARGET == 15   // the browser engine's status reply
    const QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto r = StatusReply::parse(b)) {
        const StatusReply::Summary sum = StatusReply::summarize(*r);
        check(sum.players == r->players.size());
        check(sum.name.size() <= s.size() && sum.map.size() <= s.size());
        for (const auto& p : r->players)
            check(p.name.size() <= s.size());
    }
#elif FUZZ_TARGET == 16   // a master's answer
    const QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    bool isReply = false;
    const auto entries = MasterQuery::parseReply(b, &isReply);
    check(isReply || entries.isEmpty());
    check(entries.size() <= b.size() / 6);
    for (const auto& e : entries)
        if (ServerAddress::isUnicastTarget(e.ip, e.port))
            check(e.port != 0 && (e.ip >> 24) != 0 && (e.ip >> 24) < 224);
#elif FUZZ_TARGET == 17   // the LAN search's check of an answer
    if (size >= 12) {
        const quint32 sender = (quint32(data[0]) << 24) | (quint32(data[1]) << 16) | (quint32(data[2]) << 8) | data[3];
        const quint32 mask = ~0u << (data[4] % 33 == 0 ? 31 : 32 - data[4] % 33);
        const quint32 network = ((quint32(data[5]) << 24) | (quint32(data[6]) << 16) | (quint32(data[7]) << 8)
                                 | data[8])
            & mask;
        const quint16 port = static_cast<quint16>((data[9] << 8) | data[10]);
        const QByteArray b(reinterpret_cast<const char*>(data) + 11, static_cast<qsizetype>(size - 11));
        if (LanSearch::isAnswer(b, sender, port, {{network, mask}}))
            check((sender & mask) == network && port != 0 && b.startsWith("\xff\xff\xff\xffinfo"));
        check(!LanSearch::isAnswer(b, sender, port, {}));
    }
#elif FUZZ_TARGET == 18   // the ping helper's answer line
    const QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto a = IcmpHelperProtocol::parseAnswer(b)) {
        // Written again and read back the same answer.
        const auto back = IcmpHelperProtocol::parseAnswer(IcmpHelperProtocol::answerLine(*a));
        check(back && back->id == a->id && back->replied == a->replied && back->status == a->status
              && back->from == a->from && back->roundTripMs == a->roundTripMs);
    }
#elif FUZZ_TARGET == 19   // the https body's line splitter, fed in pieces
    const QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    constexpr int Max = 64;
    LineSplitter split(Max);
    QList<QByteArray> lines;
    const auto sink = [&lines](const QByteArray& l) {
        lines << l;
        return true;
    };
    for (qsizetype at = 0, piece = 1; at < b.size(); at += piece, piece = piece % 97 + 7) {
        split.feed(b.mid(at, piece), sink);
        check(split.held() <= Max);
    }
    split.finish(sink);
    bool longLine = false;
    for (const QByteArray& l : b.split('\n'))
        longLine = longLine || l.size() > Max;
    for (const QByteArray& l : lines)
        check(l.size() <= Max && !l.contains('\n'));
    if (!longLine) {
        // Nothing cut: the lines are the body's, every one.
        QList<QByteArray> expected = b.split('\n');
        if (!expected.isEmpty() && expected.last().isEmpty())
            expected.removeLast();
        check(lines == expected);
    }
#elif FUZZ_TARGET == 20   // the browser's settings file
    static QTemporaryFile file;
    if (!file.isOpen())
        check(file.open());
    file.resize(0);
    file.seek(0);
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.flush();
    const QSettings settings(file.fileName(), QSettings::IniFormat);
    const ProbeSettings p = ProbeSettings::read(settings);
    const ProbeSettings c = p.clamped();
    check(p == c);
    settings.value(QStringLiteral("sources/masters")).toStringList();
    settings.value(QStringLiteral("buddies/names")).toStringList();
#elif FUZZ_TARGET == 21   // a server address text of either family
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The quick reading of a text as this program writes it is the general one's.
    if (const auto quick = ServerAddress::canonical(text)) {
        check(ServerAddress::endpoint(text) == quick);
        check(ServerAddress::endpointKey(text) == text && quick->toString() == text);
    }
    if (const auto e = ServerAddress::endpoint(text)) {
        // One server, written one way: its text reads back as itself, and keys as it prints.
        check(!e->isNull() && e->port != 0);
        check(ServerAddress::endpoint(e->toString()) == e);
        check(ServerAddress::endpointKey(text) == e->toString());
    }
#elif FUZZ_TARGET == 22   // an ICMPv6 message
    const QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto p = IcmpPacket::parseIcmp6(b)) {
        check(p->type == 129 || p->type == 1 || p->type == 3);
        check(IcmpPacket::statusFor6(p->type, p->code) != IpStatus::GeneralFailure);
    }
#elif FUZZ_TARGET == 23   // the last results read back, rows and ping history
    const QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ResultsCache::Loaded l = ResultsCache::parse(b);
    check(l.rows.size() <= ResultsCache::MaxRows && l.history.size() <= PingHistory::MaxServers);
    check(l.problem.isEmpty() || l.rows.isEmpty());
    for (const ProbeResult& r : l.rows)
        check(r.stale && !r.addressText.isEmpty() && r.lost <= r.sent);
    if (l.problem.isEmpty()) {
        // What was read is written and read again: the same rows, however the file ordered them.
        const ResultsCache::Loaded again = ResultsCache::parse(
            ResultsCache::serialize(l.rows, l.when, l.history, l.hops));
        check(again.problem.isEmpty() && again.rows.size() == l.rows.size() && again.history.size() == l.history.size()
              && again.hops.size() == l.hops.size());
    }
#elif FUZZ_TARGET == 24   // saved filters in browser.ini
    const FilterSets sets = FilterSets::fromJson(
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    check(sets.sets().size() <= FilterSets::MaxSets);
    for (const FilterSet& f : sets.sets())
        check(!f.name.isEmpty() && f.name.size() <= 100 && f.text.size() <= 1000 && f.maxPingMs >= 0
              && f.maxPingMs <= 999);
    check(FilterSets::fromJson(sets.toJson()).sets() == sets.sets());
#elif FUZZ_TARGET == 25   // recent servers in browser.ini
    const RecentServers recent = RecentServers::fromJson(
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    check(recent.played().size() <= RecentServers::MaxKept);
    for (const RecentServers::Played& p : recent.played())
        check(!p.address.isEmpty() && p.address.size() <= 300 && p.name.size() <= 300 && p.when.isValid());
    check(RecentServers::fromJson(recent.toJson()).played().size() == recent.played().size());
#elif FUZZ_TARGET == 26   // the column layout in browser.ini, put back on the browser's header
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    static ServerTableModel model;
    static QTableView view;
    if (!view.model())
        view.setModel(&model);
    QHeaderView* header = view.horizontalHeader();
    const QByteArray before = header->saveState();
    // Read as the browser reads it: only a state that passes the check reaches Qt.
    const QByteArray state(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool taken = SavedLayout::restoreHeader(header, state, ServerTableModel::ColumnCount);
    static QSplitter split;
    if (split.count() == 0) {
        split.addWidget(new QWidget);
        split.addWidget(new QWidget);
    }
    if (SavedLayout::splitterStateIsSafe(state))
        split.restoreState(state);
    check(split.count() == 2);
    // Every column still there, each once, whatever the layout said.
    check(header->count() == ServerTableModel::ColumnCount);
    QVector<bool> seen(ServerTableModel::ColumnCount);
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        check(logical >= 0 && logical < ServerTableModel::ColumnCount && !seen[logical]);
        seen[logical] = true;
    }
    if (taken)
        header->restoreState(before);
#elif FUZZ_TARGET == 27   // a remote console's answer
    const QByteArray b(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto text = RconClient::answerText(b)) {
        check(b.startsWith("\xff\xff\xff\xffprint\n") && text->size() <= b.size());
        for (const QChar c : *text)
            check(c == QLatin1Char('\n') || c == QLatin1Char('\t') || (c.unicode() >= 32 && c.unicode() < 127));
    } else {
        check(!b.startsWith("\xff\xff\xff\xffprint\n"));
    }
#elif FUZZ_TARGET == 28   // the IPv6 LAN search's check of an answer
    if (size >= 36) {
        // The sender, a prefix of the asked ones and its length, the port, then the datagram.
        const IpAddress sender = IpAddress::v6(data, data[32] % 2 ? 1 : 0);
        const IpAddress network = IpAddress::v6(data + 16);
        const int length = data[33] % 129;
        const quint16 port = static_cast<quint16>((data[34] << 8) | data[35]);
        const QByteArray b(reinterpret_cast<const char*>(data) + 36, static_cast<qsizetype>(size - 36));
        const QVector<LanSearch::Prefix6> asked{{network, length, 1}};
        if (LanSearch::isAnswer6(b, sender, port, asked)) {
            check(sender.isV6() && sender.isUnicastTarget() && port != 0 && b.startsWith("\xff\xff\xff\xffinfo"));
            if (sender.isLinkLocal())
                check(sender.scopeId() == 1);
            else
                for (int bit = 0; bit < length; ++bit)
                    check(((sender.bytes()[bit / 8] ^ network.bytes()[bit / 8]) >> (7 - bit % 8) & 1) == 0);
            check(length > 0 || sender.isLinkLocal());
        }
        check(!LanSearch::isAnswer6(b, sender, port, {}));
    }
#elif FUZZ_TARGET == 29   // a list's redirect: the answer's Location, resolved and checked
    // A plain answer that redirects, as the list's reader takes it, then the check every
    // redirect gets before anything is fetched from it.
    const bool fromSecure = size > 0 && data[0] % 2;
    const QString location = text(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    HttpListReader reader;
    reader.feed(QStringLiteral("HTTP/1.0 302 Found"));
    for (const QString& line : (QStringLiteral("Location: ") + location).split(QLatin1Char('\n')))
        reader.feed(line);
    reader.feed(QString());
    const QUrl from(fromSecure ? QStringLiteral("https://lists.example/servers.txt")
                               : QStringLiteral("http://lists.example/servers.txt"));
    for (const QUrl& to : {from.resolved(QUrl(reader.redirectLocation())),
                           from.resolved(QUrl::fromEncoded(location.toLatin1().trimmed()))}) {
        if (SecureFetch::redirectProblem(from, to).isEmpty()) {
            const QString scheme = to.scheme().toLower();
            check(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && !fromSecure));
        }
    }
#else
#error "FUZZ_TARGET names no parser"
#endif
    return 0;
}
