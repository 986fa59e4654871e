#pragma once
#include <QByteArray>
#include <QString>
#include "state/AtomicFile.h"
#include <optional>
#include <vector>

// The favourites file: pairs of lines (address text, description), CR LF, 8-bit text.
namespace FavoritesFile {

struct Favorite {
    QString address;
    QString description;
    bool operator==(const Favorite&) const = default;
};

std::vector<Favorite> parse(const QByteArray& bytes);
QByteArray serialize(const std::vector<Favorite>& favorites);

// Reads the file; an empty list when it is missing or cannot be read.
std::vector<Favorite> read(const QString& path);
// Replaces the file as a whole; the old one stays intact when writing fails. The error text on failure.
WriteResult write(const QString& path, const QByteArray& bytes);
// Appends one pair, keeping what the file held byte for byte.
WriteResult append(const QString& path, const Favorite& favorite);
}
