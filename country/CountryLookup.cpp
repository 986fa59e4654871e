/*
 * Turns an IP address into a country code and name, and a code into a flag icon, from files on
 * disk. The constructor settles on one kind of data: the first .mmdb file that opens, or else the
 * legacy IPv4 and IPv6 files, each kind compiled in only with its library. country() answers from
 * the m_known cache and calls lookUp() on a miss. With no data open, every address gets the same
 * empty Country.
 */
#include "CountryLookup.h"
#include <QFile>
#include <QHash>
#include <cstring>
#ifdef ZENTROVA_HAVE_MAXMINDDB
#include <maxminddb.h>
#endif
#ifdef ZENTROVA_HAVE_GEOIP
#include <GeoIP.h>
#endif
#include <netinet/in.h>

namespace {
// Bounds the remembered answers; a refresh of every master is well under it.
constexpr int MaxKnown = 200000;
// Handed out by reference for a null address or when no data is open, so it has to live as long as
// the program.
const CountryLookup::Country Nowhere;
}

struct CountryLookup::Mmdb {
#ifdef ZENTROVA_HAVE_MAXMINDDB
    MMDB_s db{};
    ~Mmdb() { MMDB_close(&db); }
#endif
};

struct CountryLookup::Legacy {
#ifdef ZENTROVA_HAVE_GEOIP
    GeoIP* v4 = nullptr;
    GeoIP* v6 = nullptr;
    ~Legacy()
    {
        if (v4)
            GeoIP_delete(v4);
        if (v6)
            GeoIP_delete(v6);
    }
#endif
};

CountryLookup::CountryLookup(const QStringList& mmdbFiles, const QString& legacyV4, const QString& legacyV6)
{
#ifdef ZENTROVA_HAVE_MAXMINDDB
    for (const QString& file : mmdbFiles) {
        if (!QFile::exists(file))
            continue;
        auto mmdb = std::make_unique<Mmdb>();
        if (MMDB_open(QFile::encodeName(file).constData(), MMDB_MODE_MMAP, &mmdb->db) == MMDB_SUCCESS) {
            m_mmdb = std::move(mmdb);
            m_source = file;
            // Leaving here means the legacy files are not opened at all once an .mmdb file is in
            // use.
            return;
        }
    }
#else
    Q_UNUSED(mmdbFiles);
#endif
#ifdef ZENTROVA_HAVE_GEOIP
    auto legacy = std::make_unique<Legacy>();
    auto open = [](const QString& file, int edition) -> GeoIP* {
        if (file.isEmpty() || !QFile::exists(file))
            return nullptr;
        GeoIP* g = GeoIP_open(QFile::encodeName(file).constData(), GEOIP_MMAP_CACHE | GEOIP_SILENCE);
        // The id lookups below need a country edition of the right address family, so a file of
        // another edition is closed and counts as missing.
        if (g && GeoIP_database_edition(g) != edition) {
            GeoIP_delete(g);
            return nullptr;
        }
        return g;
    };
    legacy->v4 = open(legacyV4, GEOIP_COUNTRY_EDITION);
    legacy->v6 = open(legacyV6, GEOIP_COUNTRY_EDITION_V6);
    if (legacy->v4 || legacy->v6) {
        m_source = legacy->v4 ? legacyV4 : legacyV6;
        m_legacy = std::move(legacy);
    }
#else
    Q_UNUSED(legacyV4);
    Q_UNUSED(legacyV6);
#endif
}

// Defaulted here and not in the header, because unique_ptr can delete Mmdb and Legacy only where
// they are complete types.
CountryLookup::~CountryLookup() = default;

QStringList CountryLookup::systemMmdbFiles()
{
    QStringList files;
    // The order is the preference, directory before name: a city file in /var/lib/GeoIP wins over
    // a country file in /usr/share/GeoIP. Three directories times six names give 18 candidates.
    for (const char* dir : {"/var/lib/GeoIP", "/usr/share/GeoIP", "/usr/local/share/GeoIP"})
        for (const char* name : {"GeoLite2-Country.mmdb", "GeoIP2-Country.mmdb", "dbip-country-lite.mmdb",
                                 "GeoLite2-City.mmdb", "GeoIP2-City.mmdb", "dbip-city-lite.mmdb"})
            files << QStringLiteral("%1/%2").arg(QLatin1String(dir), QLatin1String(name));
    return files;
}

CountryLookup& CountryLookup::system()
{
    // Built on the first call and kept, so a database installed later is not noticed until the
    // program restarts.
    static CountryLookup lookup(systemMmdbFiles(), QStringLiteral("/usr/share/GeoIP/GeoIP.dat"),
                                QStringLiteral("/usr/share/GeoIP/GeoIPv6.dat"));
    return lookup;
}

bool CountryLookup::available() const { return m_mmdb || m_legacy; }

QString CountryLookup::missingHint()
{
    return QStringLiteral("No IP-to-country data is installed: install the package geoip-database, "
                          "or a country database (.mmdb) with geoipupdate.");
}

const CountryLookup::Country& CountryLookup::country(const IpAddress& ip)
{
    if (ip.isNull() || !available())
        return Nowhere;
    auto at = m_known.constFind(ip);
    if (at != m_known.constEnd())
        return *at;
    // Emptied before the insert, not after, since the reference returned below points into this
    // hash. A later call may clear or rehash it, so callers copy what they want to keep.
    if (m_known.size() >= MaxKnown)
        m_known.clear();
    // Unknown addresses are remembered too, as an empty Country, and are not looked up again while
    // the cache holds them.
    return *m_known.insert(ip, lookUp(ip));
}

CountryLookup::Country CountryLookup::lookUp(const IpAddress& ip) const
{
    Country c;
#ifdef ZENTROVA_HAVE_MAXMINDDB
    if (m_mmdb) {
        socklen_t length = 0;
        const sockaddr_storage address = ip.socketAddress(0, &length);
        int error = MMDB_SUCCESS;
        MMDB_lookup_result_s found = MMDB_lookup_sockaddr(&m_mmdb->db, reinterpret_cast<const sockaddr*>(&address),
                                                          &error);
        if (error != MMDB_SUCCESS || !found.found_entry)
            return c;
        MMDB_entry_data_s data{};
        // The strings in the database carry no terminating zero, so data_size gives the length. A
        // code that is not exactly two bytes is dropped, and then the name is not read either.
        if (MMDB_get_value(&found.entry, &data, "country", "iso_code", nullptr) == MMDB_SUCCESS && data.has_data
            && data.type == MMDB_DATA_TYPE_UTF8_STRING && data.data_size == 2)
            c.code = QString::fromUtf8(data.utf8_string, 2).toUpper();
        if (!c.code.isEmpty() && MMDB_get_value(&found.entry, &data, "country", "names", "en", nullptr) == MMDB_SUCCESS
            && data.has_data && data.type == MMDB_DATA_TYPE_UTF8_STRING && data.data_size < 200)
            c.name = QString::fromUtf8(data.utf8_string, int(data.data_size));
        if (c.name.isEmpty())
            c.name = c.code;
        return c;
    }
#endif
#ifdef ZENTROVA_HAVE_GEOIP
    if (m_legacy) {
        int id = 0;
        if (ip.isV4() && m_legacy->v4)
            id = GeoIP_id_by_ipnum(m_legacy->v4, ip.toV4());
        else if (ip.isV6() && m_legacy->v6) {
            geoipv6_t a;
            std::memcpy(&a, ip.bytes(), 16);
            id = GeoIP_id_by_ipnum_v6(m_legacy->v6, a);
        }
        // An id of 0 means no match; it also remains when the file for the address's family is not
        // open.
        const char* code = id > 0 ? GeoIP_code_by_id(id) : nullptr;
        // "--", proxies, satellites and "other" name no place.
        const bool place = code && std::strlen(code) == 2 && std::strcmp(code, "--") != 0
            && std::strcmp(code, "A1") != 0 && std::strcmp(code, "A2") != 0 && std::strcmp(code, "O1") != 0;
        if (place) {
            c.code = QString::fromLatin1(code);
            const char* name = GeoIP_name_by_id(id);
            c.name = name ? QString::fromLatin1(name) : c.code;
        }
    }
#else
    Q_UNUSED(ip);
#endif
    return c;
}

QIcon CountryLookup::flag(const QString& code)
{
    static QHash<QString, QIcon> flags;
    // The code becomes part of a file name below, so anything but two letters stops here.
    if (code.size() != 2 || !code[0].isLetter() || !code[1].isLetter())
        return {};
    const QString lower = code.toLower();
    auto at = flags.constFind(lower);
    if (at != flags.constEnd())
        return *at;
    QIcon icon;
    for (const QString& file : {QStringLiteral("/usr/share/iso-flags-svg/country-4x3/%1.svg").arg(lower),
                                QStringLiteral("/usr/share/flags/countries/16x11/%1.png").arg(lower)})
        if (QFile::exists(file)) {
            icon = QIcon(file);
            break;
        }
    // A null icon is stored as well, which spares the disk checks for a code without a flag on
    // each repaint or refresh. "DE" and "de" share one entry.
    flags.insert(lower, icon);
    return icon;
}
