#include "NameLookup.h"
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <mutex>
#include <netdb.h>
#include <thread>

namespace NameLookup {
namespace {
struct Pending {
    QPointer<QObject> context;
    std::function<void(const Result&)> done;
};

// The look-ups' threads post their answers here, on the application's thread, while it lives.
std::mutex gate;
bool accepting = false;
QHash<int, Pending>& pending()
{
    static QHash<int, Pending> table;   // the application's thread only
    return table;
}
int lastId = 0;

void deliver(int id, const Result& result)
{
    const Pending p = pending().take(id);
    if (p.context && p.done)
        p.done(result);
}

Result resolve(const QByteArray& host)
{
    Result r;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    const int status = ::getaddrinfo(host.constData(), nullptr, &hints, &list);
    if (status == EAI_NONAME || status == EAI_NODATA || status == EAI_FAIL) {
        r.outcome = Result::Outcome::NotFound;
        return r;
    }
    if (status == EAI_AGAIN) {
        r.outcome = Result::Outcome::NoAnswer;
        return r;
    }
    if (status != 0) {
        r.problem = QString::fromLocal8Bit(gai_strerror(status));
        return r;
    }
    for (const addrinfo* a = list; a; a = a->ai_next)
        if (const IpAddress ip = IpAddress::fromSockaddr(a->ai_addr); !ip.isNull() && !r.addresses.contains(ip))
            r.addresses.append(ip);
    ::freeaddrinfo(list);
    r.outcome = r.addresses.isEmpty() ? Result::Outcome::NotFound : Result::Outcome::Found;
    return r;
}
}

int start(const QString& host, QObject* context, std::function<void(const Result&)> done)
{
    QCoreApplication* app = QCoreApplication::instance();
    const int id = ++lastId;
    if (!app)
        return id;
    {
        const std::lock_guard lock(gate);
        if (!accepting) {
            accepting = true;
            // Before the application goes: answers that come later are dropped on their thread.
            qAddPostRoutine([] {
                const std::lock_guard lock(gate);
                accepting = false;
            });
        }
    }
    pending().insert(id, {context, std::move(done)});
    std::thread([id, app, name = host.toUtf8()] {
        const Result result = resolve(name);
        const std::lock_guard lock(gate);
        if (accepting)
            QMetaObject::invokeMethod(
                app, [id, result] { deliver(id, result); }, Qt::QueuedConnection);
    }).detach();
    return id;
}

void abandon(int id) { pending().remove(id); }

QString sentence(const QString& what, const QString& host, const Result& result)
{
    switch (result.outcome) {
    case Result::Outcome::Found:
    case Result::Outcome::NotFound: return QStringLiteral("%1 %2 was not found.").arg(what, host);
    case Result::Outcome::NoAnswer:
        return QStringLiteral("%1 %2 could not be looked up: the name service did not answer.").arg(what, host);
    case Result::Outcome::Failed:
        return QStringLiteral("%1 %2 could not be looked up: %3.").arg(what, host, result.problem);
    }
    return QString();
}

QString unanswered(const QString& what, const QString& host, int waitedMs)
{
    return QStringLiteral("%1 %2 could not be looked up: the name service did not answer in %3 s.")
        .arg(what, host)
        .arg(waitedMs / 1000);
}
}
