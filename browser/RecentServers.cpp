/*
 * Keeps a short list of joined servers, the latest first and each address once, and turns it into
 * JSON text and back. add() and fromJson() both hold to the one entry per address and to MaxKept,
 * and the lookups rely on that.
 */
#include "RecentServers.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

void RecentServers::add(const QString& address, const QString& name, const QDateTime& when)
{
    // Removing first moves a server joined again to the front, with its new name and time.
    m_played.removeIf([&](const Played& p) { return p.address == address; });
    m_played.prepend({address, name, when});
    if (m_played.size() > MaxKept)
        m_played.resize(MaxKept);
}

QStringList RecentServers::addresses() const
{
    QStringList out;
    for (const Played& p : m_played)
        out << p.address;
    return out;
}

QDateTime RecentServers::lastPlayed(const QString& address) const
{
    for (const Played& p : m_played)
        if (p.address == address)
            return p.when;
    return {};
}

QString RecentServers::toJson() const
{
    // Times are stored in UTC to the second, so milliseconds are lost on reloading.
    QJsonArray list;
    for (const Played& p : m_played)
        list.append(QJsonObject{{QStringLiteral("address"), p.address},
                                {QStringLiteral("name"), p.name},
                                {QStringLiteral("when"), p.when.toUTC().toString(Qt::ISODate)}});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

RecentServers RecentServers::fromJson(const QString& text)
{
    RecentServers out;
    // Text that is not JSON gives an empty array, and so an empty list.
    const QJsonArray list = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const QJsonValue v : list) {
        const QJsonObject o = v.toObject();
        Played p{o.value(QStringLiteral("address")).toString().left(300),
                 o.value(QStringLiteral("name")).toString().left(300),
                 QDateTime::fromString(o.value(QStringLiteral("when")).toString(), Qt::ISODate)};
        if (p.address.isEmpty() || !p.when.isValid() || out.m_played.size() >= MaxKept)
            continue;
        // An invalid time means not listed yet, which holds because only entries with valid times
        // get in. The first of two equal addresses wins.
        if (out.lastPlayed(p.address).isValid())
            continue;
        out.m_played.append(p);
    }
    return out;
}
