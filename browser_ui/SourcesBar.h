#pragma once
#include "browser/BrowserSources.h"
#include "browser/FilterSets.h"
#include "browser/ServerSortModel.h"
#include "browser/ServerTableModel.h"
#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSettings;
class QSpinBox;

// The browser's rows above the table: where servers come from, when to refresh by itself, and
// what the table narrows to. The window wires them; here they are only made, read and kept.
class SourcesBar : public QWidget {
    Q_OBJECT
public:
    explicit SourcesBar(QWidget* parent = nullptr);

    BrowserSources sources() const;
    ServerSortModel::Filter filter(const QStringList& buddies) const;
    void restore(const QSettings& s);   // from browser.ini
    void save(QVariantMap& s) const;

    // Named filters: the filter text and boxes as they are now, and put back from a saved set.
    FilterSet currentFilter(const QString& name) const;
    void applyFilter(const FilterSet& set);
    const FilterSets& filterSets() const { return m_filterSets; }
    void chooseFilterSet(const QString& name);
    void forgetChangedFilterSet();
    void saveFilterAs();      // asks for a name
    void deleteFilterSet();   // the one chosen last
    QString chosenFilterSet() const { return m_chosenFilter; }

    QCheckBox* useList;
    QLineEdit* listUrl;
    QCheckBox* useFavorites;
    QCheckBox* useFile;
    QLineEdit* filePath;
    QCheckBox* useMasters;
    QPushButton* editMasters;
    QCheckBox* useLan;
    QCheckBox* useRecent;
    QCheckBox* autoRefresh;
    QSpinBox* autoMinutes;
    QComboBox* autoWhat;
    QLineEdit* quickFilter;
    QCheckBox* hideEmpty;
    QCheckBox* hideFull;
    QCheckBox* hideLocked;   // servers that ask a password to join
    class QLabel* hideLabel;
    QSpinBox* maxPing;
    QCheckBox* hideDown;
    QPushButton* editBuddies;
    QCheckBox* buddiesOnly;
    class QToolButton* filterMenu;   // the saved filters, save and delete
    class QAction* saveFilter;
    class QAction* deleteFilter;

signals:
    void filterChanged();
    void autoRefreshChanged();
    void changed();   // anything the settings file keeps

private:
    void listFilterSets(const QString& chosen);
    FilterSets m_filterSets;
    QString m_chosenFilter;
};
