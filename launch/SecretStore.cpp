/*
 * Reads, writes and deletes passwords through QtKeychain without blocking on the answer. Each of
 * the three methods first asks the session bus for a store; without one it queues a reply,
 * otherwise it starts a keychain job whose finished signal calls `done`. Jobs and queued replies
 * are tied to this object, so destroying it drops the answers still to come.
 */
#include "SecretStore.h"
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <qt6keychain/keychain.h>

namespace {
// Whether a store answers on the session bus: without one, the keychain's lookups come back empty
// rather than failed, and a password "kept" would be lost.
bool storeOnTheBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Activatable services count as well: the bus can start a store that isn't running yet when it
    // is first used.
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const char* name : {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"}) {
        const QString n = QString::fromLatin1(name);
        if (bus.interface()->isServiceRegistered(n).value() || activatable.contains(n))
            return true;
    }
    return false;
}
}

SecretStore::SecretStore(QObject* parent)
    : QObject(parent)
{
}

QString SecretStore::service() { return QStringLiteral("tarvenix"); }

void SecretStore::read(const QString& key, std::function<void(const Read&)> done)
{
    if (!storeOnTheBus()) {
        // The status keeps its default, Unavailable, which tells a missing store from a missing
        // entry.
        Read r;
        r.problem = QStringLiteral("No secret store on the session bus.");
        // Queued, so the caller gets its answer after read has returned, even when there is
        // nothing to look up.
        QMetaObject::invokeMethod(
            this, [r, done = std::move(done)] { done(r); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(service(), this);
    // The job deletes itself through the event loop after finished, so the lambda can still read
    // its result.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);   // a store or nothing: never a plain file
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
        Read r;
        if (job->error() == QKeychain::NoError) {
            r.status = Status::Found;
            r.secret = job->textData();
        } else if (job->error() == QKeychain::EntryNotFound) {
            r.status = Status::NotFound;
        } else {
            r.status = Status::Unavailable;
            r.problem = job->errorString();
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
                this, [done = std::move(done)] { done(false, QStringLiteral("No secret store on the session bus.")); },
                Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(service(), this);
    job->setAutoDelete(true);
    // Without a store the write must fail rather than put the secret in a plain settings file.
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
