#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

// The servers the player joined from the browser, the latest first: a source of their own
// ("Recent") and a mark in the table. Kept in browser.ini as one JSON text.
class RecentServers {
public:
    struct Played {
        QString address;   // "a.b.c.d:port"
        QString name;      // the server's name then
        QDateTime when;
        bool operator==(const Played&) const = default;
    };
    static constexpr int MaxKept = 50;

    // Joined now: first in the list, once.
    void add(const QString& address, const QString& name, const QDateTime& when);
    const QVector<Played>& played() const { return m_played; }
    QStringList addresses() const;
    // When the address was last joined; invalid when never.
    QDateTime lastPlayed(const QString& address) const;

    QString toJson() const;
    // Entries that are not whole (no address, no time) are passed over; so is a text that is not JSON.
    static RecentServers fromJson(const QString& text);

private:
    QVector<Played> m_played;
};
