/*
 * Keeps the favourites as two parallel lists, where the item data of an address row gives the row
 * of its description. Loading, replacing and adding go through appendPair, so that link is made in
 * one place, and favorites() follows it back to build plain values. A new favourite goes to the
 * file before it goes to the lists, so a failed save leaves the lists unchanged.
 */
#include "FavoritesStore.h"
#include "state/ProgramFiles.h"
#include "state/AppSettings.h"
#include "widgets/MainControls.h"
#include "state/ProgramState.h"
#include "widgets/Prompts.h"
#include "widgets/ListBox.h"
#include "net/ZentrovaMod.h"
#include <QListWidget>

namespace FavoritesStore {

void appendPair(QListWidget* addresses, QListWidget* descriptions, const QString& address, const QString& description)
{
    // The description goes in first because its row is needed as the address's item data: if it
    // lands in row 2, the address carries 2, whatever its own row is.
    const int d = ListBox::add(descriptions, description);
    const int a = ListBox::add(addresses, address);
    ListBox::setItemData(addresses, a, d);
}

void LoadFavorites(MainControls& c)
{
    if (!ZentrovaMod::FileExists(ProgramFiles::Favorites))
        return;
    for (const auto& f : FavoritesFile::read(ProgramFiles::Favorites))
        appendPair(c.lbFav, c.lbFavDesc, f.address, f.description);
}

std::vector<FavoritesFile::Favorite> favorites(const MainControls& c)
{
    std::vector<FavoritesFile::Favorite> out;
    out.reserve(static_cast<size_t>(c.lbFav->count()));
    // Goes by the addresses, so a description that no address points to is left out.
    for (int i = 0; i < c.lbFav->count(); ++i)
        out.push_back({ListBox::text(c.lbFav, i), ListBox::text(c.lbFavDesc, ListBox::itemData(c.lbFav, i))});
    return out;
}

void replace(MainControls& c, const std::vector<FavoritesFile::Favorite>& list)
{
    // Both lists are cleared together; an address that stayed would point into the new
    // descriptions.
    c.lbFav->clear();
    c.lbFavDesc->clear();
    for (const auto& f : list)
        appendPair(c.lbFav, c.lbFavDesc, f.address, f.description);
}

std::optional<FavoritesFile::Favorite> addFromSelection(ProgramState& state, MainControls& c)
{
    const int row = c.List1->currentRow();
    // A row can be current without being selected, and is -1 when there is none.
    if (row < 0 || !c.List1->item(row)->isSelected()) {
        prompts().ok(c.window, QStringLiteral("Pick a server from the list first."));
        return std::nullopt;
    }
    const QString line = ListBox::text(c.List1, row);
    // The size test keeps line[5], the place of the favourite mark, in range.
    if (line.size() >= 6 && line[5] == QLatin1Char('*')) {
        prompts().ok(c.window, QStringLiteral("Already a Favorite"));
        return std::nullopt;
    }
    const int index = ListBox::itemData(c.List1, row);
    // ServerTable is used from 1 to ServerCount; a row with other item data is ignored without a
    // message.
    if (index < 1 || index > state.ServerCount)
        return std::nullopt;
    const ServerRecord& r = state.ServerTable[index];
    QString address = ZentrovaMod::LongToAddr(r.address);
    // With port 0 the address stands alone, without a colon.
    if (r.port != 0)
        address += QLatin1Char(':') + QString::number(r.port);
    if (const WriteResult w = FavoritesFile::append(ProgramFiles::Favorites, {address, r.name}); !w.ok()) {
        prompts().ok(c.window,
                     QStringLiteral("Could not save the favorite to ") + ProgramFiles::Favorites + QStringLiteral(": ")
                         + w.reason(),
                     Prompts::Icon::Exclamation);
        return std::nullopt;
    }
    appendPair(c.lbFav, c.lbFavDesc, address, r.name);
    return FavoritesFile::Favorite{address, r.name};
}

}
