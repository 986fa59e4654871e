#pragma once
#include "FavoritesFile.h"
#include <optional>
#include <vector>

struct ProgramState;
struct MainControls;
class QListWidget;

// The favourites held by the main window's hidden lists lbFav and lbFavDesc.
namespace FavoritesStore {
void LoadFavorites(MainControls& c);
// "Add to Favorites": the server of the selected row. Gives the favourite it added.
std::optional<FavoritesFile::Favorite> addFromSelection(ProgramState& state, MainControls& c);
std::vector<FavoritesFile::Favorite> favorites(const MainControls& c);
void appendPair(QListWidget* addresses, QListWidget* descriptions, const QString& address, const QString& description);
void replace(MainControls& c, const std::vector<FavoritesFile::Favorite>& favorites);
}
