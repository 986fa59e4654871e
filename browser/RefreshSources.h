#pragma once
#include "BrowserSources.h"
#include "net/LocalAddresses.h"
#include "probe/TargetPolicy.h"
#include "serverlist/ServerTarget.h"
#include <QHash>
#include <QObject>
#include <QStringList>
#include <deque>

class LanSearch;
class ListFetch;
class MasterQuery;

// Where one refresh's servers come from: the list over the web, the favourites, the recent
// servers, a list file, the masters and the local network, asked together. What they name is
// merged into one entry a server (however each writes it), held to the rules of who may aim the
// refresh where, and handed on a few hundred at a time, a turn of the event loop each, so that
// thousands never hold the window up. It remembers which sources named each server, for the rows
// a failed source keeps, and what the status line is to say of them.
class RefreshSources : public QObject {
    Q_OBJECT
public:
    enum Source : quint8 {
        FromList = 1,
        FromFavorites = 2,
        FromFile = 4,
        FromMasters = 8,
        FromLan = 16,
        FromRecent = 32
    };
    using Origin = TargetPolicy::Origin;
    static constexpr int MaxServers = 100000;   // from all sources together, in one refresh
    static constexpr int MaxMasters = 32;

    explicit RefreshSources(QObject* parent = nullptr);
    ~RefreshSources() override;

    // The masters to ask: the first MaxMasters of them.
    void setMasters(const QStringList& masters);
    const QStringList& masters() const { return m_masterList; }
    TargetPolicy* policy() { return &m_policy; }

    // The network's sources asked, the player's own read: true when any on the network is asked
    // (their answers come later). Then offerOwn() hands on the player's own.
    bool begin(const BrowserSources& src, const QString& favoritesPath, const QStringList& recent);
    void offerOwn();
    // A server the player names now ("Add server…"): a favourite's, handed on at once.
    void offerNow(const QString& address);
    void markFavorite(const QString& address);   // a listed server is a favourite now
    void stop();
    bool running() const;   // a source is still to end

    // Of the last refresh's rows: the sources that named this one, when one of them failed now
    // (and it is named again, for the next refresh); 0 for one this refresh names or reached.
    quint8 keptBecauseFailed(const QString& key);
    // What the status line says of the sources: what they could not do, what was skipped.
    QStringList takeNotes();
    void note(const QString& text) { m_notes << text; }
    // When no source named any server: in words.
    QString nothingFound();

signals:
    // New servers, merged and admitted, in the order the sources named them.
    void named(const QVector<ServerTarget>& servers, TargetPolicy::Origin origin);
    void ended();   // every source has ended, after the servers it named
    // As many servers may come in this refresh, counting those named so far: room is made for
    // them at once, not by growing a table of tens of thousands a slice at a time.
    void expecting(int servers);
    void problem(const QString& text);   // worth a message of its own
    void said(const QString& text);      // for the status line

private:
    void wire();
    void startNetwork(const BrowserSources& src);
    Origin originOfHost(const QString& host) const;
    // A source's servers, or (SourceEnd) that a source is done, in turn after what came before.
    void enqueue(const QStringList& addresses, quint8 source, Origin origin = Origin::Player);
    void enqueue(const QVector<ServerEndpoint>& servers, quint8 source, Origin origin);
    void offerNext();
    void offer(const QVector<ServerTarget>& targets, quint8 source, Origin origin);
    void sourceDone();
    static QString silentMasters(const QStringList& silent);

    ListFetch* m_fetch;
    MasterQuery* m_masters;
    LanSearch* m_lan;
    QString m_listUrl;
    QStringList m_favorites, m_recent, m_fromFile;   // the player's own, for offerOwn()
    int m_pending = 0;
    QHash<QString, quint8> m_namedBy;       // this refresh: which sources named each server
    QHash<QString, quint8> m_lastNamedBy;   // the last refresh's
    quint8 m_failed = 0;                    // sources that could not be asked this refresh
    quint8 m_asked = 0;                     // sources asked this refresh
    int m_skippedEntries = 0;               // master and LAN entries that were no server address
    bool m_tooMany = false;                 // the sources named more than MaxServers
    QStringList m_notes;                    // what a source could not do
    QStringList m_masterList;               // "host:port" of each master asked
    int m_mastersLeftOut = 0;               // named past MaxMasters
    static constexpr int OfferChunk = 250;
    static constexpr quint8 SourceEnd = 0;
    struct Offer {
        QStringList texts;                   // as a list or a file writes them
        QVector<ServerEndpoint> endpoints;   // as masters and the local network hand them over
        quint8 source;
        Origin origin;
    };
    std::deque<Offer> m_toOffer;      // what the sources named, not yet handed on
    qsizetype m_entriesToOffer = 0;   // in m_toOffer
    void expect(qsizetype more);
    TargetPolicy m_policy;    // who may aim this refresh where
    LocalAddresses m_local;   // this machine's addresses, as this refresh found them
    Origin m_listOrigin = Origin::Stranger;
    bool m_offerScheduled = false;
    quint64 m_offerGeneration = 0;
};
