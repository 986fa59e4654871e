#pragma once
#include "net/IpAddress.h"
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <memory>

// Which country a server's address is in, from the IP-to-country data installed on this system:
// a MaxMind-format database (.mmdb, as geoipupdate fetches) where one is found, else Debian's
// geoip-database. Looked up once per address; nothing leaves the machine.
class CountryLookup {
public:
    struct Country {
        QString code;   // "DE"; empty where the data does not know the address
        QString name;   // "Germany"
    };

    // The first database found among `mmdbFiles`, then the legacy files (IPv4, IPv6).
    CountryLookup(const QStringList& mmdbFiles, const QString& legacyV4, const QString& legacyV6);
    ~CountryLookup();
    CountryLookup(const CountryLookup&) = delete;
    CountryLookup& operator=(const CountryLookup&) = delete;

    // The system's own places.
    static CountryLookup& system();
    static QStringList systemMmdbFiles();

    bool available() const;
    QString source() const { return m_source; }   // the file in use, for the column's tip
    // What to install when no data was found.
    static QString missingHint();

    const Country& country(const IpAddress& ip);

    // A country's flag from the installed flag sets (iso-flags-svg, famfamfam-flag-png); null
    // when none has it.
    static QIcon flag(const QString& code);

private:
    Country lookUp(const IpAddress& ip) const;
    struct Mmdb;
    struct Legacy;
    std::unique_ptr<Mmdb> m_mmdb;
    std::unique_ptr<Legacy> m_legacy;
    QString m_source;
    QHash<IpAddress, Country> m_known;
};
