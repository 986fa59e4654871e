#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Passwords kept in the desktop's secret store (the Secret Service of GNOME's keyring, KDE's
// wallet), never in a file of ours. Without a store nothing is kept and the player is asked
// each time. Answers come later: a store may first ask the player to unlock it.
class SecretStore : public QObject {
    Q_OBJECT
public:
    enum class Status { Found, NotFound, Unavailable };
    struct Read {
        Status status = Status::Unavailable;
        QString secret;
        QString problem;   // in words, when unavailable: why nothing can be kept
    };
    explicit SecretStore(QObject* parent = nullptr);
    // Keys are "join/<address>", "spectate/<address>", "rcon/<address>".
    void read(const QString& key, std::function<void(const Read&)> done);
    void write(const QString& key, const QString& secret,
               std::function<void(bool ok, const QString& problem)> done = {});
    void forget(const QString& key, std::function<void(bool ok)> done = {});
    static QString service();   // the name entries are kept under
    static QString noStore();   // what Read::problem says where no store runs
};
