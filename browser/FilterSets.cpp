/*
 * Holds the named filters in the order they were first saved, and turns them into JSON text and
 * back. save() is the one way in, also for fromJson(), so names stay non-empty and unique whatever
 * their case, and the count stays within MaxSets.
 */
#include "FilterSets.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool FilterSets::save(const FilterSet& set)
{
    FilterSet named = set;
    // simplified() trims and folds inner blanks, so "  My   set " is kept as "My set"; remove()
    // and find() compare the name as given, so they need the kept form.
    named.name = set.name.simplified();
    if (named.name.isEmpty())
        return false;
    for (FilterSet& s : m_sets)
        if (s.name.compare(named.name, Qt::CaseInsensitive) == 0) {
            s = named;
            return true;
        }
    // Checked after the search, so a full collection still lets an existing set be replaced.
    if (m_sets.size() >= MaxSets)
        return false;
    m_sets.append(named);
    return true;
}

void FilterSets::remove(const QString& name)
{
    m_sets.removeIf([&](const FilterSet& s) { return s.name.compare(name, Qt::CaseInsensitive) == 0; });
}

const FilterSet* FilterSets::find(const QString& name) const
{
    // The pointer leads into m_sets, so use it only until the next save() or remove().
    for (const FilterSet& s : m_sets)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QString FilterSets::toJson() const
{
    QJsonArray list;
    for (const FilterSet& s : m_sets)
        list.append(QJsonObject{{QStringLiteral("name"), s.name},
                                {QStringLiteral("text"), s.text},
                                {QStringLiteral("hideEmpty"), s.hideEmpty},
                                {QStringLiteral("hideFull"), s.hideFull},
                                {QStringLiteral("hideLocked"), s.hideLocked},
                                {QStringLiteral("hideDown"), s.hideDown},
                                {QStringLiteral("buddiesOnly"), s.buddiesOnly},
                                {QStringLiteral("maxPingMs"), s.maxPingMs}});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

FilterSets FilterSets::fromJson(const QString& text)
{
    FilterSets out;
    // Text that is not a JSON array gives an empty array here, and so an empty collection.
    for (const QJsonValue v : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        FilterSet s;
        s.name = o.value(QStringLiteral("name")).toString().left(100);
        s.text = o.value(QStringLiteral("text")).toString().left(1000);
        s.hideEmpty = o.value(QStringLiteral("hideEmpty")).toBool();
        s.hideFull = o.value(QStringLiteral("hideFull")).toBool();
        s.hideLocked = o.value(QStringLiteral("hideLocked")).toBool();
        s.hideDown = o.value(QStringLiteral("hideDown")).toBool();
        s.buddiesOnly = o.value(QStringLiteral("buddiesOnly")).toBool();
        s.maxPingMs = qBound(0, o.value(QStringLiteral("maxPingMs")).toInt(), 999);
        // save() drops a nameless entry, and of two with one name the later wins, in the earlier
        // one's place.
        out.save(s);
    }
    return out;
}
