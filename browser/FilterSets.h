#pragma once
#include <QString>
#include <QVector>

// Filters the player saved under a name: the filter text and the boxes that narrow the table.
// Kept in browser.ini as one JSON text.
struct FilterSet {
    QString name;
    QString text;
    bool hideEmpty = false;
    bool hideFull = false;
    bool hideLocked = false;
    bool hideDown = false;
    bool buddiesOnly = false;
    int maxPingMs = 0;
    bool operator==(const FilterSet&) const = default;
};

class FilterSets {
public:
    static constexpr int MaxSets = 100;
    const QVector<FilterSet>& sets() const { return m_sets; }
    // Saved under its name: a set of that name (any case) is replaced in its place. False when
    // the name is empty or there are too many sets.
    bool save(const FilterSet& set);
    void remove(const QString& name);
    const FilterSet* find(const QString& name) const;

    QString toJson() const;
    static FilterSets fromJson(const QString& text);

private:
    QVector<FilterSet> m_sets;
};
