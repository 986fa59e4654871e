// libFuzzer entry points, one per parser of outside input; FUZZ_TARGET picks the one built.
#include "favorites/FavoritesFile.h"
#include "favorites/ListFile.h"
#include "launch/GameLaunch.h"
#include "net/ZentrovaMod.h"
#include "probe/Q2Query.h"
#include "probe/ServerStatus.h"
#include "serverlist/HttpListReader.h"
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {
QString text(const uint8_t* data, size_t size)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
void check(bool ok)
{
    if (!ok)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString s = text(data, size);
    using namespace ZentrovaMod;
#if FUZZ_TARGET == 1   // ListField
    for (int n = 0; n <= 4; ++n)
        check(ListField(s, n).size() <= s.size());
#elif FUZZ_TARGET == 2   // CleanText
    const QString c = CleanText(s);
    check(c.size() <= s.size());
    for (QChar ch : c)
        check(ch.unicode() >= 32 && ch.unicode() <= 128);
#elif FUZZ_TARGET == 3   // AddrToLong
    const qint32 v = AddrToLong(s);
    if (v != 0)
        check(AddrToLong(LongToAddr(v)) == v);
#elif FUZZ_TARGET == 4   // UrlHost and UrlPath
    const QString h = UrlHost(s), p = UrlPath(s);
    check(h.size() + p.size() <= s.size());
#elif FUZZ_TARGET == 5   // info reply decoding
    const Q2Query::Summary sum = Q2Query::decodeSummary(s);
    check(sum.name.size() <= s.size() + 16);
#elif FUZZ_TARGET == 6   // server information text of a status reply
    check(!ServerStatus::infoText(s).isEmpty());
#elif FUZZ_TARGET == 7   // the launcher's host-name walk
    const QString named = ServerStatus::launcherCaption(s, QStringLiteral("10.1.2.3"));
    check(named == QLatin1String("10.1.2.3") || named.size() <= s.size());
    // A caption that does not begin with a digit never changes.
    check(ServerStatus::launcherCaption(s, QStringLiteral("Clan server")) == QLatin1String("Clan server"));
#elif FUZZ_TARGET == 8   // HTTP reply handling, one line per line feed
    HttpListReader r;
    for (const QString& line : s.split(QLatin1Char('\n')))
        if (r.feed(line) == HttpListReader::Step::Stored)
            check(r.lastLine().size() <= line.size());
#elif FUZZ_TARGET == 9   // list-file reader
    const ListFile::ReadResult r = ListFile::decode(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (r.outcome == ListFile::ReadResult::Outcome::Loaded)
        check(static_cast<qsizetype>(r.lists.records.size()) == r.lists.playerCount);
#elif FUZZ_TARGET == 10   // favourites reader
    const auto favs = FavoritesFile::parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    check(FavoritesFile::parse(FavoritesFile::serialize(favs)).size() <= favs.size());
#elif FUZZ_TARGET == 11   // settings reader
    check(GameLaunch::firstLine(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))).size() <= s.size());
#else
#error "FUZZ_TARGET names no parser"
#endif
    return 0;
}
