#include "SecretStore.h"
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusArgument>
#include <algorithm>
#include <qt6keychain/keychain.h>

namespace {
// Whether a store answers on the session bus: without one, the keychain's lookups come back empty
// rather than failed, and a password "kept" would be lost.
bool storeOnTheBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const char* name : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"}) {
        const QString n = QString::fromLatin1(name);
        if (bus.interface()->isServiceRegistered(n).value() || activatable.contains(n))
            return true;
    }
    return false;
}

// A Secret Service that runs may still have nowhere to keep a password: its "default" alias
// names no collection (a keyring daemon started without a login keyring). The keychain would
// then fail every write with the bus's own text. Nothing to say where it has one, or where the
// store is another kind (KDE's wallet makes its own).
QString noDefaultCollection()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.secrets");
    if (!bus.interface()->isServiceRegistered(service).value())
        return QString();
    QDBusMessage alias = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                        QStringLiteral("org.freedesktop.Secret.Service"),
                                                        QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage aliasReply = bus.call(alias, QDBus::Block, 3000);
    QDBusMessage all = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    all << QStringLiteral("org.freedesktop.Secret.Service") << QStringLiteral("Collections");
    const QDBusMessage allReply = bus.call(all, QDBus::Block, 3000);
    if (aliasReply.type() != QDBusMessage::ReplyMessage || allReply.type() != QDBusMessage::ReplyMessage)
        return QString();   // an older or other store: let the keychain find out
    const QString path = aliasReply.arguments().value(0).value<QDBusObjectPath>().path();
    QList<QDBusObjectPath> collections;
    allReply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> collections;
    const bool there = path != QLatin1String("/")
        && std::any_of(collections.cbegin(), collections.cend(),
                       [&path](const QDBusObjectPath& c) { return c.path() == path; });
    return there ? QString()
                 : QStringLiteral("The secret store has no keyring to keep passwords in (make a default one in the "
                                  "desktop's passwords and keys)");
}
}

SecretStore::SecretStore(QObject* parent)
    : QObject(parent)
{
}

QString SecretStore::service() { return QStringLiteral("tarvenix"); }

QString SecretStore::noStore()
{
    return QStringLiteral("No secret store is running (the desktop's keyring, through the Secret Service)");
}

void SecretStore::read(const QString& key, std::function<void(const Read&)> done)
{
    if (!storeOnTheBus()) {
        Read r;
        r.problem = SecretStore::noStore();
        QMetaObject::invokeMethod(
            this, [r, done = std::move(done)] { done(r); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(service(), this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);   // a store or nothing: never a plain file
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        Read r;
        if (job->error() == QKeychain::NoError) {
            r.status = Status::Found;
            r.secret = job->textData();
        } else if (job->error() == QKeychain::EntryNotFound) {
            // Nothing kept: whether something could be is another question.
            r.problem = noDefaultCollection();
            r.status = r.problem.isEmpty() ? Status::NotFound : Status::Unavailable;
        } else {
            r.status = Status::Unavailable;
            r.problem = QStringLiteral("The secret store could not be read (%1)").arg(job->errorString());
        }
        if (done)
            done(r);
    });
    job->start();
}

void SecretStore::write(const QString& key, const QString& secret, std::function<void(bool, const QString&)> done)
{
    if (!storeOnTheBus()) {
        if (done)
            QMetaObject::invokeMethod(
                this, [done = std::move(done)] { done(false, SecretStore::noStore()); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(service(), this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        if (done)
            done(job->error() == QKeychain::NoError, job->errorString());
    });
    job->start();
}

// Succeeds when nothing is kept under the key afterwards: a missing store or a missing entry
// counts as forgotten, and only other keychain errors report false.
void SecretStore::forget(const QString& key, std::function<void(bool)> done)
{
    if (!storeOnTheBus()) {
        if (done)
            QMetaObject::invokeMethod(
                this, [done = std::move(done)] { done(true); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(service(), this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        if (done)
            done(job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
    });
    job->start();
}
