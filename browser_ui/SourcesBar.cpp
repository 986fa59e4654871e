/*
 * Builds the three rows of controls and turns what they show into plain values: sources() for
 * where servers come from, filter() for the sort model, currentFilter() for a filter to save. The
 * controls hold the state themselves, so restore() and applyFilter() work by setting them, which
 * sends the same signals as a player's edit. Beside the controls only the saved filters and the
 * name of the chosen one are kept. listFilterSets() alone writes that name and rebuilds the menu
 * with it, so each path that chooses, saves, deletes or outdates a filter ends there.
 */
#include "SourcesBar.h"
#include <QLabel>
#include "favorites/ListFileDialogs.h"
#include "widgets/Prompts.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

// Makes the controls with their start values first and connects most signals after that, so
// setting a start value such as the 5 minutes tells nobody. The object names are what a style
// sheet or findChild() can find a control by.
SourcesBar::SourcesBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sources"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    auto* third = new QHBoxLayout;
    rows->addLayout(row);
    rows->addLayout(second);
    rows->addLayout(third);
    useList = new QCheckBox(QStringLiteral("List:"));
    useList->setObjectName(QStringLiteral("useList"));
    listUrl = new QLineEdit;
    listUrl->setObjectName(QStringLiteral("listUrl"));
    listUrl->setPlaceholderText(QStringLiteral("http://\u2026 address of a server list"));
    useFavorites = new QCheckBox(QStringLiteral("Favourites"));
    useFavorites->setObjectName(QStringLiteral("useFavorites"));
    useFile = new QCheckBox(QStringLiteral("List file:"));
    useFile->setObjectName(QStringLiteral("useFile"));
    filePath = new QLineEdit;
    filePath->setObjectName(QStringLiteral("filePath"));
    filePath->setPlaceholderText(QStringLiteral("a saved list (.Qrx)"));
    auto* browse = new QPushButton(QStringLiteral("Browse\u2026"));
    browse->setObjectName(QStringLiteral("browseFile"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = prompts().openFileName(this, QString::fromLatin1(ListFileDialogs::Filter));
        // A cancelled dialog gives an empty path and leaves both the box and the old path alone.
        if (!path.isEmpty()) {
            filePath->setText(path);
            // Ticked after the path is in, so whoever hears the box already reads the new file.
            useFile->setChecked(true);
        }
    });
    useMasters = new QCheckBox(QStringLiteral("Master servers"));
    useMasters->setObjectName(QStringLiteral("useMasters"));
    editMasters = new QPushButton(QStringLiteral("Masters\u2026"));
    editMasters->setObjectName(QStringLiteral("editMasters"));
    useLan = new QCheckBox(QStringLiteral("Local network"));
    useLan->setObjectName(QStringLiteral("useLan"));
    useRecent = new QCheckBox(QStringLiteral("Recent"));
    useRecent->setObjectName(QStringLiteral("useRecent"));
    useRecent->setToolTip(QStringLiteral("The servers you joined lately"));
    hideDown = new QCheckBox(QStringLiteral("down"));
    hideDown->setObjectName(QStringLiteral("hideDown"));
    row->addWidget(useList);
    row->addWidget(listUrl, 3);
    row->addWidget(useFavorites);
    row->addWidget(useRecent);
    row->addWidget(useFile);
    row->addWidget(filePath, 2);
    row->addWidget(browse);
    second->addWidget(useMasters);
    second->addWidget(editMasters);
    second->addSpacing(12);
    second->addWidget(useLan);
    autoRefresh = new QCheckBox(QStringLiteral("Refresh every"));
    autoRefresh->setObjectName(QStringLiteral("autoRefresh"));
    autoMinutes = new QSpinBox;
    autoMinutes->setObjectName(QStringLiteral("autoMinutes"));
    // setValue() clamps to this range, so a stored 0 comes back as 1 and a stored 90 as 60.
    autoMinutes->setRange(1, 60);
    autoMinutes->setValue(5);
    autoMinutes->setSuffix(QStringLiteral(" min"));
    autoWhat = new QComboBox;
    autoWhat->setObjectName(QStringLiteral("autoWhat"));
    autoWhat->addItems({QStringLiteral("all sources"), QStringLiteral("favourites only")});
    // Only the box and the minutes emit autoRefreshChanged(). A new choice in autoWhat emits
    // changed() alone.
    connect(autoRefresh, &QCheckBox::toggled, this, &SourcesBar::autoRefreshChanged);
    connect(autoMinutes, &QSpinBox::valueChanged, this, &SourcesBar::autoRefreshChanged);
    second->addStretch(1);
    second->addWidget(autoRefresh);
    second->addWidget(autoMinutes);
    second->addWidget(autoWhat);
    quickFilter = new QLineEdit;
    quickFilter->setObjectName(QStringLiteral("quickFilter"));
    quickFilter->setPlaceholderText(QStringLiteral("Filter: name, map, address, game or player"));
    quickFilter->setClearButtonEnabled(true);
    quickFilter->setMinimumWidth(100);
    // "Hide:" once before its four boxes, so the row fits an 800 px screen; each box keeps its
    // whole name for a screen reader.
    hideLabel = new QLabel(QStringLiteral("Hide:"));
    hideEmpty = new QCheckBox(QStringLiteral("empty"));
    hideEmpty->setObjectName(QStringLiteral("hideEmpty"));
    hideFull = new QCheckBox(QStringLiteral("full"));
    hideFull->setObjectName(QStringLiteral("hideFull"));
    hideLocked = new QCheckBox(QStringLiteral("locked"));
    hideLocked->setObjectName(QStringLiteral("hideLocked"));
    hideLocked->setToolTip(QStringLiteral("Hides servers that ask a password to join"));
    for (QCheckBox* box : {hideEmpty, hideFull, hideLocked, hideDown})
        box->setAccessibleName(QStringLiteral("Hide ") + box->text());
    maxPing = new QSpinBox;
    maxPing->setObjectName(QStringLiteral("maxPing"));
    maxPing->setRange(0, 999);
    maxPing->setSingleStep(10);
    maxPing->setSuffix(QStringLiteral(" ms"));
    maxPing->setPrefix(QStringLiteral("Ping \u2264 "));
    // Shown in place of the number at the range's minimum: 0 reads "Any ping", while 50 reads
    // "Ping ≤ 50 ms". So 0 stands for no limit and can't be used as a real one.
    maxPing->setSpecialValueText(QStringLiteral("Any ping"));
    buddiesOnly = new QCheckBox(QStringLiteral("Buddies only"));
    buddiesOnly->setObjectName(QStringLiteral("buddiesOnly"));
    editBuddies = new QPushButton(QStringLiteral("Buddies\u2026"));
    editBuddies->setObjectName(QStringLiteral("editBuddies"));
    // The saved filters in a menu of one button: the row has no room for more.
    filterMenu = new QToolButton;
    filterMenu->setObjectName(QStringLiteral("filterMenu"));
    filterMenu->setText(QStringLiteral("Saved"));
    filterMenu->setToolTip(QStringLiteral("Saved filters: choose one, or save this one under a name"));
    filterMenu->setAccessibleName(QStringLiteral("Saved filters"));
    filterMenu->setPopupMode(QToolButton::InstantPopup);
    filterMenu->setMenu(new QMenu(filterMenu));
    // The bar owns this action and the next, not the menu. QMenu::clear() deletes the actions a
    // menu owns, so these two live through each rebuild in listFilterSets() and are added again.
    saveFilter = new QAction(QStringLiteral("Save filter as\u2026"), this);
    saveFilter->setObjectName(QStringLiteral("saveFilter"));
    deleteFilter = new QAction(QStringLiteral("Delete filter"), this);
    deleteFilter->setObjectName(QStringLiteral("deleteFilter"));
    // Needs the button's menu and both actions, so it can't move above them. It fills the menu
    // before any settings are read.
    listFilterSets(QString());
    connect(saveFilter, &QAction::triggered, this, &SourcesBar::saveFilterAs);
    connect(deleteFilter, &QAction::triggered, this, &SourcesBar::deleteFilterSet);
    connect(quickFilter, &QLineEdit::textChanged, this, &SourcesBar::filterChanged);
    connect(hideEmpty, &QCheckBox::toggled, this, &SourcesBar::filterChanged);
    connect(buddiesOnly, &QCheckBox::toggled, this, &SourcesBar::filterChanged);
    connect(hideFull, &QCheckBox::toggled, this, &SourcesBar::filterChanged);
    connect(hideLocked, &QCheckBox::toggled, this, &SourcesBar::filterChanged);
    connect(maxPing, &QSpinBox::valueChanged, this, &SourcesBar::filterChanged);
    // A saved filter's name stays on its button only while the boxes hold that filter.
    connect(this, &SourcesBar::filterChanged, this, &SourcesBar::forgetChangedFilterSet);
    // This box doesn't emit filterChanged(), yet a saved filter holds its state, so it needs its
    // own way to forgetChangedFilterSet().
    connect(hideDown, &QCheckBox::toggled, this, &SourcesBar::forgetChangedFilterSet);
    // Any edit is one for browser.ini.
    for (QCheckBox* box : {useList, useFavorites, useFile, useMasters, useLan, useRecent, autoRefresh, hideEmpty,
                           hideFull, hideLocked, hideDown, buddiesOnly})
        connect(box, &QCheckBox::toggled, this, &SourcesBar::changed);
    // textChanged comes with each keystroke, so a listener to changed() should gather the calls
    // instead of writing a file on each one.
    for (QLineEdit* line : {listUrl, filePath, quickFilter})
        connect(line, &QLineEdit::textChanged, this, &SourcesBar::changed);
    for (QSpinBox* spin : {autoMinutes, maxPing})
        connect(spin, &QSpinBox::valueChanged, this, &SourcesBar::changed);
    connect(autoWhat, &QComboBox::currentIndexChanged, this, &SourcesBar::changed);
    third->addWidget(quickFilter, 1);
    third->addWidget(filterMenu);
    third->addWidget(hideLabel);
    third->addWidget(hideEmpty);
    third->addWidget(hideFull);
    third->addWidget(hideLocked);
    third->addWidget(hideDown);
    third->addWidget(maxPing);
    third->addSpacing(12);
    third->addWidget(editBuddies);
    third->addWidget(buddiesOnly);
    // Names for assistive technology, where a box has only a placeholder or a check box beside it.
    listUrl->setAccessibleName(QStringLiteral("List address"));
    filePath->setAccessibleName(QStringLiteral("List file"));
    quickFilter->setAccessibleName(QStringLiteral("Filter"));
    maxPing->setAccessibleName(QStringLiteral("Ping limit"));
    autoMinutes->setAccessibleName(QStringLiteral("Refresh every, minutes"));
    // Qt's own name for the action behind the clear button. It exists only once
    // setClearButtonEnabled(true) has run, and a Qt that names it otherwise just leaves the text
    // unset.
    if (auto* clear = quickFilter->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(QStringLiteral("Clear the filter"));
}

// A snapshot of the boxes at the time of the call. Address and path lose the spaces around them,
// as pasted text often has some. A ticked box with an empty field is passed on as it is, for the
// caller to handle.
BrowserSources SourcesBar::sources() const
{
    BrowserSources s;
    s.useList = useList->isChecked();
    s.listUrl = listUrl->text().trimmed();
    s.useFavorites = useFavorites->isChecked();
    s.useFile = useFile->isChecked();
    s.filePath = filePath->text().trimmed();
    s.useMasters = useMasters->isChecked();
    s.useLan = useLan->isChecked();
    s.useRecent = useRecent->isChecked();
    return s;
}

ServerSortModel::Filter SourcesBar::filter(const QStringList& buddies) const
{
    // The boxes as a saved filter holds them; "Hide down" is the sort model's own switch.
    const FilterSet set = currentFilter(QString());
    // Filled by position, so the order must follow the members of ServerSortModel::Filter. Two of
    // the bools swapped would still compile and would hide the wrong servers. The buddies come
    // from the caller because the bar doesn't hold them.
    return {set.text, set.hideEmpty, set.hideFull, set.hideLocked, set.buddiesOnly, buddies, set.maxPingMs};
}

namespace {
// Each box and its key in browser.ini, with what it is before the player sets it. Masters, the LAN
// and recent servers are off until the player turns them on (the first two send to hosts beyond
// the lists the player gave), and so is the refresh timer.
struct BoxKey {
    // A pointer to member: it says which box of a bar, not a box itself, so the table can be
    // constant and this->*box finds the box in the bar at hand.
    QCheckBox* SourcesBar::*box;
    const char* key;
    bool byDefault;
};
// restore() and save() both walk this table, so a box added here is read and written under the
// same key.
constexpr BoxKey Boxes[] = {
    {&SourcesBar::useList, "sources/useList", true},     {&SourcesBar::useFavorites, "sources/useFavorites", true},
    {&SourcesBar::useFile, "sources/useFile", false},    {&SourcesBar::hideDown, "view/hideDown", false},
    {&SourcesBar::hideEmpty, "view/hideEmpty", false},   {&SourcesBar::hideFull, "view/hideFull", false},
    {&SourcesBar::hideLocked, "view/hideLocked", false}, {&SourcesBar::useMasters, "sources/useMasters", false},
    {&SourcesBar::useLan, "sources/useLan", false},      {&SourcesBar::useRecent, "sources/useRecent", false},
    {&SourcesBar::autoRefresh, "autoRefresh/on", false},   // last: after its minutes
};
}

// Expects a built bar and sets the controls one by one. Each value that differs from the one shown
// emits its signals, changed() included, so a caller that writes on changed() has to drop that
// write afterwards.
void SourcesBar::restore(const QSettings& s)
{
    listUrl->setText(s.value(QStringLiteral("sources/listUrl")).toString());
    filePath->setText(s.value(QStringLiteral("sources/filePath")).toString());
    // Text that is no number gives 0 here, which means any ping, and 2000 becomes 999 by the box's
    // range. For the minutes below, such text gives 0 too, which the range lifts to 1.
    maxPing->setValue(s.value(QStringLiteral("view/maxPingMs"), 0).toInt());
    autoMinutes->setValue(s.value(QStringLiteral("autoRefresh/minutes"), 5).toInt());
    // Kept as a bool, not as an index: true is entry 1, "favourites only". Entries added or
    // reordered in autoWhat need this line and its twin in save() changed together.
    autoWhat->setCurrentIndex(s.value(QStringLiteral("autoRefresh/favouritesOnly"), false).toBool() ? 1 : 0);
    for (const BoxKey& b : Boxes)
        (this->*b.box)->setChecked(s.value(QLatin1String(b.key), b.byDefault).toBool());
    m_filterSets = FilterSets::fromJson(s.value(QStringLiteral("filters/sets")).toString());
    // No name is passed because the chosen filter isn't stored: after a start the button reads
    // "Saved", even when the boxes happen to match a set.
    listFilterSets(QString());
}

// Only fills the map; writing it to disk is up to the caller. The keys must stay the same as those
// in restore().
void SourcesBar::save(QVariantMap& s) const
{
    // Taken through sources() so that the trimmed address and path are what gets stored.
    const BrowserSources src = sources();
    s.insert(QStringLiteral("sources/listUrl"), src.listUrl);
    s.insert(QStringLiteral("sources/filePath"), src.filePath);
    s.insert(QStringLiteral("view/maxPingMs"), maxPing->value());
    s.insert(QStringLiteral("autoRefresh/minutes"), autoMinutes->value());
    s.insert(QStringLiteral("autoRefresh/favouritesOnly"), autoWhat->currentIndex() == 1);
    for (const BoxKey& b : Boxes)
        s.insert(QLatin1String(b.key), (this->*b.box)->isChecked());
    s.insert(QStringLiteral("filters/sets"), m_filterSets.toJson());
}

// The filter text is taken as typed, without trimming. The name only labels the result: filter()
// passes none, saveFilterAs() the new one, and forgetChangedFilterSet() the stored one so that the
// names compare equal.
FilterSet SourcesBar::currentFilter(const QString& name) const
{
    FilterSet set;
    set.name = name;
    set.text = quickFilter->text();
    set.hideEmpty = hideEmpty->isChecked();
    set.hideFull = hideFull->isChecked();
    set.hideLocked = hideLocked->isChecked();
    set.hideDown = hideDown->isChecked();
    set.buddiesOnly = buddiesOnly->isChecked();
    set.maxPingMs = maxPing->value();
    return set;
}

// Each control that changes emits at once, so listeners see the filter half applied. Going from no
// filter to the text "ctf" with empty servers hidden emits filterChanged() twice. The first such
// signal can also drop the name of the filter chosen before.
void SourcesBar::applyFilter(const FilterSet& set)
{
    quickFilter->setText(set.text);
    hideEmpty->setChecked(set.hideEmpty);
    hideFull->setChecked(set.hideFull);
    hideLocked->setChecked(set.hideLocked);
    hideDown->setChecked(set.hideDown);
    buddiesOnly->setChecked(set.buddiesOnly);
    maxPing->setValue(set.maxPingMs);
}

// Rebuilds the whole menu and sets the button's text, the delete entry and m_chosenFilter
// together, so that they can't disagree. Call it after each change to m_filterSets or to the
// choice.
void SourcesBar::listFilterSets(const QString& chosen)
{
    const FilterSet* named = m_filterSets.find(chosen);
    // A name that isn't among the sets counts as no choice, so m_chosenFilter is either empty or
    // the name of a set stored at this time.
    m_chosenFilter = named ? named->name : QString();
    QMenu* menu = filterMenu->menu();
    menu->clear();
    for (const FilterSet& set : m_filterSets.sets()) {
        QAction* pick = menu->addAction(set.name);
        pick->setCheckable(true);
        pick->setChecked(set.name == m_chosenFilter);
        // The lambda runs long after this loop, so it carries its own copy of the name, and
        // chooseFilterSet() looks the set up afresh.
        const QString name = set.name;
        connect(pick, &QAction::triggered, this, [this, name] { chooseFilterSet(name); });
    }
    // A disabled line, there only to explain the empty menu.
    if (m_filterSets.sets().isEmpty())
        menu->addAction(QStringLiteral("No saved filters yet"))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(saveFilter);
    deleteFilter->setText(m_chosenFilter.isEmpty() ? QStringLiteral("Delete filter")
                                                   : QStringLiteral("Delete \u201c%1\u201d").arg(m_chosenFilter));
    // Deleting acts on the chosen set, so without a choice there is nothing to delete.
    deleteFilter->setEnabled(!m_chosenFilter.isEmpty());
    menu->addAction(deleteFilter);
    filterMenu->setText(m_chosenFilter.isEmpty() ? QStringLiteral("Saved") : m_chosenFilter);
}

// Runs on each edit of the filter and drops the name once the boxes differ from the set; the set
// itself stays saved. With a set that holds 80 ms chosen, stepping to 90 puts "Saved" back on the
// button, and stepping back to 80 doesn't bring the name back.
void SourcesBar::forgetChangedFilterSet()
{
    if (m_chosenFilter.isEmpty())
        return;
    const FilterSet* set = m_filterSets.find(m_chosenFilter);
    // Compared under the set's own name, so only the text, the boxes and the ping limit can make a
    // difference.
    if (!set || currentFilter(set->name) != *set)
        listFilterSets(QString());
}

void SourcesBar::chooseFilterSet(const QString& name)
{
    const FilterSet* set = m_filterSets.find(name);
    if (!set)
        return;
    applyFilter(*set);
    // Must follow applyFilter(): while that sets the boxes, forgetChangedFilterSet() may clear the
    // choice. Naming it afterwards makes the new name stick.
    listFilterSets(name);
}

// The prompt starts with the chosen filter's name, so a changed filter can be saved under its old
// name without retyping, as long as that name is still chosen.
void SourcesBar::saveFilterAs()
{
    const std::optional<QString> name = prompts().input(this,
                                                        QStringLiteral("Save the filter and its boxes under the name:"),
                                                        QStringLiteral("Save filter"), m_chosenFilter);
    // Cancelling gives no value, and a name of nothing but spaces counts the same: nothing is
    // saved.
    if (!name || name->simplified().isEmpty())
        return;
    if (!m_filterSets.save(currentFilter(*name))) {
        prompts().ok(this, QStringLiteral("No more filters can be saved: delete one first."),
                     Prompts::Icon::Exclamation);
        return;
    }
    // Looked up with outer spaces gone and inner runs made one, so "  my   duel " is chosen as "my
    // duel".
    listFilterSets(name->simplified());
    // Saving a filter moves no control, so none of the connected signals would report it.
    emit changed();
}

// Takes the set out of the store but leaves the boxes as they are, so the table goes on showing
// the same servers.
void SourcesBar::deleteFilterSet()
{
    if (m_chosenFilter.isEmpty())
        return;
    m_filterSets.remove(m_chosenFilter);
    listFilterSets(QString());
    emit changed();
}
