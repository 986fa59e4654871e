#include "RefreshSources.h"
#include "serverlist/LanSearch.h"
#include "serverlist/ListFetch.h"
#include "serverlist/MasterQuery.h"
#include "serverlist/ServerAddress.h"
#include <QTimer>
#include <QUrl>

RefreshSources::RefreshSources(QObject* parent)
    : QObject(parent),
      m_fetch(new ListFetch(this)),
      m_masters(new MasterQuery(this)),
      m_lan(new LanSearch(this)),
      m_masterList(MasterQuery::defaultMasters())
{
    wire();
}

RefreshSources::~RefreshSources() = default;

void RefreshSources::wire()
{
    connect(m_fetch, &ListFetch::progress, this,
            [this](int lines) { emit said(QStringLiteral("Fetching the server list\u2026 %1 servers").arg(lines)); });
    // A list's entries may name this machine only when the list came from here; a redirect
    // elsewhere makes it a stranger's.
    connect(m_fetch, &ListFetch::secureStarted, this,
            [this](const QUrl& url) { m_listOrigin = originOfHost(url.host()); });
    connect(m_fetch, &ListFetch::finished, this, [this](const QString& error, const QString& note) {
        enqueue(m_fetch->takeLines(), FromList, m_listOrigin);
        if (!error.isEmpty())
            m_failed |= FromList;
        if (error.startsWith(QLatin1String("HTTP error ")))
            m_notes << error + QStringLiteral(" from ") + m_listUrl;   // which address failed
        else if (!error.isEmpty() || !note.isEmpty())
            m_notes << (error.isEmpty() ? note : error);
        enqueue(QStringList(), SourceEnd);
    });
    // A master's servers are asked as they come: a silent master holds nobody up.
    connect(m_masters, &MasterQuery::found, this, [this](const QVector<ServerEndpoint>& servers, bool fromHere) {
        enqueue(servers, FromMasters, fromHere ? TargetPolicy::Origin::StrangerHere : TargetPolicy::Origin::Stranger);
    });
    connect(m_masters, &MasterQuery::problem, this, [this](const QString& text) {
        m_failed |= FromMasters;
        m_notes << text.chopped(text.endsWith(QLatin1Char('.')) ? 1 : 0);
        emit said(text);
    });
    connect(m_masters, &MasterQuery::finished, this, [this] {
        if (const QStringList& silent = m_masters->silent(); !silent.isEmpty())
            m_notes << silentMasters(silent);
        for (const MasterQuery::Cut& c : m_masters->cutShort().mid(0, 3))
            m_notes << QStringLiteral("Master %1 was still sending when its %2 s ran out: %3 %4 taken")
                           .arg(c.master.size() > 60 ? c.master.left(59) + QChar(0x2026) : c.master)
                           .arg(m_masters->waitMs() / 1000)
                           .arg(c.servers)
                           .arg(c.servers == 1 ? QStringLiteral("server") : QStringLiteral("servers"));
        if (!m_masters->silent().isEmpty())
            m_failed |= FromMasters;
        m_skippedEntries += m_masters->skipped();
        enqueue(QStringList(), SourceEnd);
    });
    // An answer on the local network comes from the server itself; the kernel drops one that
    // claims an address of this machine from outside it.
    connect(m_lan, &LanSearch::finished, this, [this] {
        enqueue(m_lan->servers(), FromLan, TargetPolicy::Origin::StrangerHere);
        m_skippedEntries += m_lan->skipped();
        enqueue(QStringList(), SourceEnd);
    });
}

bool RefreshSources::begin(const BrowserSources& src, const QString& favoritesPath, const QStringList& recent)
{
    ++m_offerGeneration;
    m_offerScheduled = false;
    m_toOffer.clear();
    m_entriesToOffer = 0;
    m_lastNamedBy = std::exchange(m_namedBy, {});
    m_failed = 0;
    m_listUrl = src.listUrl;
    // This machine's addresses, read once a refresh for every rule that needs them.
    m_local = LocalAddresses::ofThisMachine();
    m_policy.reset(m_local);
    m_listOrigin = originOfHost(QUrl(src.listUrl).host());
    m_favorites = src.useFavorites ? BrowserSourceFiles::favorites(favoritesPath) : QStringList();
    m_recent = src.useRecent ? recent : QStringList();
    QString fileProblem;
    m_fromFile = src.useFile && !src.filePath.isEmpty() ? BrowserSourceFiles::listFile(src.filePath, &fileProblem)
                                                        : QStringList();
    if (!fileProblem.isEmpty()) {
        m_failed |= FromFile;
        emit problem(fileProblem);
    }
    m_notes.clear();
    m_asked = (src.useFavorites ? FromFavorites : 0) | (src.useRecent ? FromRecent : 0)
        | (src.useFile && !src.filePath.isEmpty() ? FromFile : 0);
    m_skippedEntries = 0;
    m_tooMany = false;
    // The sources on the network are asked together; the refresh starts when the last has answered.
    m_pending = 1;
    startNetwork(src);
    return m_pending > 1;
}

void RefreshSources::offerOwn()
{
    enqueue(std::exchange(m_favorites, {}), FromFavorites);
    enqueue(std::exchange(m_recent, {}), FromRecent);
    // A list file may have come from anywhere, but the player opened it here.
    enqueue(std::exchange(m_fromFile, {}), FromFile, Origin::StrangerHere);
    enqueue(QStringList(), SourceEnd);
}

void RefreshSources::offerNow(const QString& address)
{
    offer({ServerTarget::read(address)}, FromFavorites, Origin::Player);
}

void RefreshSources::markFavorite(const QString& address)
{
    m_namedBy[ServerTarget::read(address).key] |= FromFavorites;
}

void RefreshSources::stop()
{
    m_pending = 0;
    m_toOffer.clear();
    m_entriesToOffer = 0;
    m_offerScheduled = false;
    ++m_offerGeneration;
    m_masters->stop();
    m_lan->stop();
    m_fetch->stop();
}

bool RefreshSources::running() const
{
    return m_fetch->running() || m_masters->running() || m_lan->running() || m_pending > 0;
}

void RefreshSources::startNetwork(const BrowserSources& src)
{
    if (src.useList && !src.listUrl.isEmpty()) {
        QString error;
        // The browser fetches web addresses alone; one of another kind is said as such, not as
        // a connection that failed.
        const QString scheme = src.listUrl.section(QStringLiteral("://"), 0, 0).toLower();
        const bool web = !src.listUrl.contains(QStringLiteral("://")) || scheme == QLatin1String("http")
            || scheme == QLatin1String("https");
        if (!web) {
            m_failed |= FromList;
            emit problem(QStringLiteral("The list address %1 is not a web address: give one that starts with http:// "
                                        "or https://.")
                             .arg(src.listUrl));
        } else if (m_fetch->start(src.listUrl, &error)) {
            ++m_pending;
            m_asked |= FromList;
        } else {
            m_failed |= FromList;
            emit problem(error);
        }
    }
    if (src.useMasters && !m_masterList.isEmpty()) {
        m_masters->start(m_masterList, MasterQuery::WaitMs, &m_local);
        ++m_pending;
        m_asked |= FromMasters;
        if (m_mastersLeftOut > 0)
            m_notes << QStringLiteral("Only the first %1 masters were asked; %2 more are set")
                           .arg(MaxMasters)
                           .arg(m_mastersLeftOut);
    }
    if (src.useLan) {
        QString error;
        if (m_lan->start(1000, &error)) {
            ++m_pending;
            m_asked |= FromLan;
        } else {
            m_failed |= FromLan;
            m_notes << error;
        }
    }
}

TargetPolicy::Origin RefreshSources::originOfHost(const QString& host) const
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return TargetPolicy::Origin::StrangerHere;
    const auto ip = IpAddress::parse(host.startsWith(QLatin1Char('[')) ? host.mid(1).chopped(1) : host);
    return ip && m_local.isThisMachine(*ip) ? TargetPolicy::Origin::StrangerHere : TargetPolicy::Origin::Stranger;
}

void RefreshSources::setMasters(const QStringList& masters)
{
    // However many a settings file or a command line names: a few are plenty, and each is asked.
    m_masterList.clear();
    m_mastersLeftOut = 0;
    for (const QString& m : masters) {
        const QString t = m.trimmed();
        if (t.isEmpty() || t.size() > 255)
            continue;
        if (m_masterList.size() < MaxMasters)
            m_masterList << t;
        else
            ++m_mastersLeftOut;
    }
}

QString RefreshSources::silentMasters(const QStringList& silent)
{
    // One clause however many: the status line stays a line.
    QStringList named;
    for (const QString& m : silent.mid(0, 3))
        named << (m.size() > 60 ? m.left(59) + QChar(0x2026) : m);
    QString who = named.join(QStringLiteral(", "));
    if (silent.size() > 3)
        who += QStringLiteral(" and %1 more").arg(silent.size() - 3);
    return (silent.size() == 1 ? QStringLiteral("Master %1 did not answer")
                               : QStringLiteral("Masters %1 did not answer"))
        .arg(who);
}

void RefreshSources::enqueue(const QStringList& addresses, quint8 source, TargetPolicy::Origin origin)
{
    // Every source's servers go in a few hundred at a time, a turn of the event loop each: a file
    // or a master's answer of thousands never holds the window up. The first goes in at once.
    if (source == SourceEnd)
        m_toOffer.push_back({{}, {}, SourceEnd, origin});
    expect(addresses.size());
    for (qsizetype at = 0; at < addresses.size(); at += OfferChunk)
        m_toOffer.push_back({addresses.mid(at, OfferChunk), {}, source, origin});
    if (!m_offerScheduled)
        offerNext();
}

void RefreshSources::enqueue(const QVector<ServerEndpoint>& servers, quint8 source, TargetPolicy::Origin origin)
{
    expect(servers.size());
    for (qsizetype at = 0; at < servers.size(); at += OfferChunk)
        m_toOffer.push_back({{}, servers.mid(at, OfferChunk), source, origin});
    if (!m_offerScheduled)
        offerNext();
}

void RefreshSources::expect(qsizetype more)
{
    m_entriesToOffer += more;
    if (more < OfferChunk)
        return;   // a big table is not grown slice by slice
    const int servers = int(std::min<qsizetype>(MaxServers, m_namedBy.size() + m_entriesToOffer));
    m_namedBy.reserve(servers);
    m_policy.reserve(servers);
    emit expecting(servers);
}

void RefreshSources::offerNext()
{
    m_offerScheduled = false;
    if (m_toOffer.empty())
        return;
    Offer next = std::move(m_toOffer.front());
    m_toOffer.pop_front();
    m_entriesToOffer -= next.texts.size() + next.endpoints.size();
    if (next.source == SourceEnd) {
        sourceDone();   // after the servers it named
    } else {
        // Read here, once, a slice at a time: what the sources wrote, or handed over as endpoints.
        QVector<ServerTarget> targets;
        targets.reserve(next.texts.size() + next.endpoints.size());
        for (const QString& text : std::as_const(next.texts))
            if (!text.trimmed().isEmpty())
                targets.append(ServerTarget::read(text));
        for (const ServerEndpoint& e : std::as_const(next.endpoints))
            targets.append(ServerTarget::of(e));
        offer(targets, next.source, next.origin);
    }
    if (m_toOffer.empty() || m_offerScheduled)
        return;
    m_offerScheduled = true;
    QTimer::singleShot(0, this, [this, generation = m_offerGeneration] {
        if (generation == m_offerGeneration)
            offerNext();
    });
}

void RefreshSources::offer(const QVector<ServerTarget>& targets, quint8 source, TargetPolicy::Origin origin)
{
    QVector<ServerTarget> fresh;
    for (const ServerTarget& t : targets) {
        // One server however the sources write it: "1.2.3.4" and "1.2.3.4:27910" are one.
        if (const auto named = m_namedBy.find(t.key); named != m_namedBy.end()) {
            *named |= source;
            continue;
        }
        if (m_namedBy.size() >= MaxServers) {
            m_tooMany = true;
            continue;
        }
        // An address is held to the rules here, before it costs a row; a name once looked up.
        if (t.isAddress() && ServerAddress::isUnicastTarget(t.endpoint)
            && m_policy.admit(t.endpoint, origin) != TargetPolicy::Verdict::Take)
            continue;
        m_namedBy.insert(t.key, source);
        fresh.append(t);
    }
    if (!fresh.isEmpty())
        emit named(fresh, origin);
}

void RefreshSources::sourceDone()
{
    if (--m_pending > 0)
        return;
    m_pending = 0;
    emit ended();
}

quint8 RefreshSources::keptBecauseFailed(const QString& key)
{
    // One rule for every source: a server that a source named last time, and that source could
    // not be asked now, keeps its last result instead of vanishing.
    const quint8 from = m_lastNamedBy.value(key);
    if (m_namedBy.contains(key) || !(from & m_failed))
        return 0;
    m_namedBy.insert(key, from);   // and again next time, while the source still fails
    return from;
}

QStringList RefreshSources::takeNotes()
{
    m_notes << m_policy.takeNotes();
    if (m_tooMany)
        m_notes << QStringLiteral("%1 named more than 100,000 servers; the first 100,000 are asked")
                       .arg(m_masters->overflowed() ? QStringLiteral("Master servers") : QStringLiteral("The sources"));
    if (m_skippedEntries == 1)
        m_notes << QStringLiteral("1 entry skipped: not a server address");
    else if (m_skippedEntries > 1)
        m_notes << QStringLiteral("%1 entries skipped: not server addresses").arg(m_skippedEntries);
    m_tooMany = false;
    m_skippedEntries = 0;
    return std::exchange(m_notes, {});
}

QString RefreshSources::nothingFound()
{
    const QStringList notes = takeNotes();
    if (!notes.isEmpty())
        return notes.join(QStringLiteral(". "));
    if (m_asked == 0)
        return QStringLiteral("No servers to ask: give a list address, or turn on the favourites, a list file, the "
                              "masters or the local network.");
    // Sources were asked and named nobody: said as such, not as sources to turn on.
    QStringList asked;
    for (const auto& [bit, name] : {std::pair{FromList, "the list"},
                                    {FromFavorites, "the favourites"},
                                    {FromFile, "the list file"},
                                    {FromMasters, "the masters"},
                                    {FromLan, "the local network"},
                                    {FromRecent, "the recent servers"}})
        if (m_asked & bit)
            asked << QString::fromLatin1(name);
    const QString last = asked.takeLast();
    const QString who = asked.isEmpty() ? last : asked.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    const bool network = m_asked & (FromList | FromMasters | FromLan);
    return QStringLiteral("No servers found: %1 named none.").arg(who)
        + (network ? QString() : QStringLiteral(" Give a list address, or turn on the masters or the local network."));
}
