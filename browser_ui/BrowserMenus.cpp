/*
 * Creates the window's actions from a table of entries, puts them on the toolbar or on the bare
 * window, and composes the menu bar and the row menu from those same actions. The link between the
 * two halves is the object name: the menus look actions up with findChild, so the window's actions
 * have to be added before build or fillRow runs. The column menu instead makes its own check items
 * from the header whenever it is filled.
 */
#include "BrowserMenus.h"
#include "browser/ServerTableModel.h"
#include <QAction>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace BrowserMenus {
namespace {
// nullptr: a separator.
void addActions(QMenu& menu, const QMainWindow& window, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (!name) {
            menu.addSeparator();
            continue;
        }
        // An unknown name stops a debug build at the assert; in a release build the menu goes
        // without that entry.
        QAction* a = window.findChild<QAction*>(QString::fromLatin1(name));
        Q_ASSERT(a);
        if (a)
            menu.addAction(a);
    }
}
}

void addActions(QMainWindow& window, QWidget* table, std::initializer_list<Action> actions)
{
    QToolBar* bar = window.addToolBar(QStringLiteral("Browser"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Qt's "»" button for tools that do not fit; unnamed, a screen reader says "check box".
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QStringLiteral("More tools"));
        more->setToolTip(QStringLiteral("More tools"));
    }
    for (const Action& item : actions) {
        auto* a = new QAction(item.text, &window);
        a->setObjectName(QString::fromLatin1(item.name));
        a->setShortcut(item.key);
        a->setShortcutContext(Qt::WindowShortcut);
        if (!item.key.isEmpty())
            a->setToolTip(item.text + QStringLiteral(" (") + item.key.toString(QKeySequence::NativeText)
                          + QLatin1Char(')'));
        QObject::connect(a, &QAction::triggered, &window, item.run);
        if (item.place == Place::Gap || item.place == Place::GapTable)
            bar->addSeparator();
        // An action with no button is still added to the window, since Qt fires a shortcut only
        // for an action that some widget holds.
        if (item.place == Place::Bar || item.place == Place::Gap || item.place == Place::GapTable)
            bar->addAction(a);
        else
            window.addAction(a);
        if (item.place == Place::Table || item.place == Place::GapTable) {
            // This context fires only while a widget holding the action has the focus itself, so
            // the table must hold it, and a text box keeps its own Enter key.
            a->setShortcutContext(Qt::WidgetShortcut);
            table->addAction(a);
        }
    }
}

void fillRow(QMenu& menu, const QMainWindow& window)
{
    addActions(menu, window,
               {"connect", "spectate", nullptr, "refreshSelected", "showDetails", nullptr, "addFavorite",
                "removeFavorite", "copyAddress", nullptr, "countHopsSelected", "remoteConsole", "forgetPasswords"});
}

void fillColumns(QMenu& menu, QHeaderView* header, const std::function<void()>& changed)
{
    menu.clear();
    for (int v = 0; v < header->count(); ++v) {
        // v counts places on screen, c is the column's fixed number: if column 7 was dragged to
        // second place, v = 1 gives c = 7. ServerColumns and the hide calls take c.
        const int c = header->logicalIndex(v);
        QAction* a = menu.addAction(QString::fromUtf8(ServerColumns[c].word));
        a->setObjectName(QStringLiteral("column") + QString::fromUtf8(ServerColumns[c].word));
        a->setCheckable(true);
        a->setChecked(!header->isSectionHidden(c));
        // With 12 columns and 11 hidden, 12 - 11 = 1 is shown and its item is disabled, while the
        // hidden ones can still be ticked.
        a->setEnabled(header->isSectionHidden(c) || header->count() - header->hiddenSectionCount() > 1);
        // Connected after setChecked, so that filling the menu does not itself call changed().
        QObject::connect(a, &QAction::toggled, header, [header, c, changed](bool shown) {
            header->setSectionHidden(c, !shown);
            changed();
        });
    }
}

void build(QMainWindow& window, QHeaderView* header, const std::function<void()>& columnsChanged)
{
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    const auto menu = [&](const QString& title, const char* name) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    QMenu* server = menu(QStringLiteral("&Server"), "serverMenu");
    fillRow(*server, window);
    addActions(*server, window, {nullptr, "addServer", nullptr, "close"});

    QMenu* view = menu(QStringLiteral("&View"), "viewMenu");
    addActions(*view, window, {"refreshAll", "stop", nullptr, "countHops", nullptr, "findFilter"});
    // Filled as it opens: the header's order and what is shown change under the player's hands.
    QMenu* columns = view->addMenu(QStringLiteral("&Columns"));
    columns->setObjectName(QStringLiteral("columnsMenu"));
    QObject::connect(columns, &QMenu::aboutToShow, columns,
                     [columns, header, columnsChanged] { fillColumns(*columns, header, columnsChanged); });
    // Filled once here as well, so that the items exist before the menu is first opened.
    fillColumns(*columns, header, columnsChanged);

    QMenu* sources = menu(QStringLiteral("S&ources"), "sourcesMenu");
    addActions(*sources, window, {"findListAddress", "masters", nullptr, "buddies"});

    QMenu* matcher = menu(QStringLiteral("&Ping Matcher"), "matcherMenu");
    addActions(*matcher, window, {"saveForMatcher", "compareWithGroup"});

    QMenu* help = menu(QStringLiteral("&Help"), "helpMenu");
    addActions(*help, window, {"help"});
}
}
