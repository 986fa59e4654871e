/*
 * Fetches a list over http or https with Qt's network access and hands its body out line by line.
 * start() sends the request, onMetaData() decides from the status whether to read, redirect or
 * fail, onReadyRead() feeds the splitter, and onFinished() words the result. m_reply is the shared
 * state: null means no fetch is under way. A receiver may call stop() from within a signal, so the
 * handlers test m_reply again after a step that can emit. A fetch ended by stop() emits no
 * finished().
 */
#include "SecureFetch.h"
#include "state/AppSettings.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslError>

namespace {
// One list for all fetches in the process, built on first use. While it is empty, requests keep
// Qt's default TLS settings.
QList<QSslCertificate>& testAuthorities()
{
    static QList<QSslCertificate> list;
    return list;
}
}

SecureFetch::SecureFetch(QObject* parent)
    : QObject(parent),
      m_manager(new QNetworkAccessManager(this)),
      m_lines(MaxLineLength)
{
}

SecureFetch::~SecureFetch() { stop(); }

bool SecureFetch::isSecure(const QString& url)
{
    return url.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

void SecureFetch::addTestAuthority(const QSslCertificate& authority) { testAuthorities().append(authority); }

// An empty result means the redirect may be followed. Going from http to https passes, https to
// http does not; an empty `from` leaves just the scheme test.
QString SecureFetch::redirectProblem(const QUrl& from, const QUrl& to)
{
    const QString scheme = to.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("The list's address redirected to %1, which is not a web address; nothing was stored.")
            .arg(to.toDisplayString());
    if (from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && scheme == QLatin1String("http"))
        return QStringLiteral("The list's address redirected from https to plain http; nothing was stored.");
    return QString();
}

void SecureFetch::start(const QUrl& url, int redirectsSoFar)
{
    stop();
    // stop() returns early when there is no reply, so the splitter is cleared here as well.
    m_lines.clear();
    m_bodyWanted = false;
    m_redirects = redirectsSoFar;
    m_tlsProblem.clear();
    // Only web addresses are fetched: Qt's network access would open a file: or data: address too.
    if (const QString scheme = url.scheme().toLower();
        scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Queued, so finished() comes after start() has returned, as with a real fetch. If another
        // fetch has begun by then, the old message is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, problem = redirectProblem(QUrl(), url)] {
                if (!m_reply)
                    emit finished(problem);
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zentrova/") + AppSettings::Version);
    request.setRawHeader("Accept", "text/plain, */*");
    // Redirects are followed here, each checked before anything is fetched from it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!testAuthorities().isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Added to the system's authorities, not put in their place; certificates are still
        // checked.
        tls.addCaCertificates(testAuthorities());
        request.setSslConfiguration(tls);
    }
    m_reply = m_manager->get(request);
    // Read as it comes, so a body faster than the window holds at most this much.
    m_reply->setReadBufferSize(1024 * 1024);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &SecureFetch::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &SecureFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &SecureFetch::onFinished);
    // The errors are only noted, not ignored, so Qt still ends the reply as failed and
    // onFinished() uses these words.
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList words;
        for (const QSslError& e : errors)
            words << e.errorString();
        m_tlsProblem = words.join(QStringLiteral("; "));
    });
}

void SecureFetch::stop()
{
    if (!m_reply)
        return;
    QNetworkReply* r = m_reply;
    // Cleared and disconnected before the abort, because abort() makes the reply emit finished,
    // which would otherwise reach onFinished().
    m_reply = nullptr;
    r->disconnect(this);
    // Aborted on the next pass: Qt may be inside this reply's own signal now.
    QMetaObject::invokeMethod(
        r,
        [r] {
            r->abort();
            r->deleteLater();
        },
        Qt::QueuedConnection);
    m_lines.clear();
}

void SecureFetch::fail(const QString& error)
{
    // Stopped first, so a slot on finished() can start a new fetch that this one doesn't then
    // close.
    stop();
    emit finished(error);
}

void SecureFetch::onMetaData()
{
    if (!m_reply || m_bodyWanted)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No HTTP status has come yet; a later signal asks again.
    if (status == 0)
        return;
    if (status >= 200 && status < 300) {
        // Decided once per reply: later calls return at the top.
        m_bodyWanted = true;
        return;
    }
    static const QList<int> redirects{301, 302, 303, 307, 308};
    const QByteArray location = m_reply->rawHeader("Location").trimmed();
    // A redirect status without a Location has nowhere to go and falls through to the HTTP error
    // below.
    if (redirects.contains(status) && !location.isEmpty()) {
        const QUrl from = m_reply->url();
        const QUrl to = from.resolved(QUrl::fromEncoded(location));
        if (const QString problem = redirectProblem(from, to); !problem.isEmpty())
            return fail(problem);
        // m_redirects includes the redirects the caller passed to start(), so the limit holds for
        // the whole chain.
        if (m_redirects + 1 > MaxRedirects)
            return fail(QStringLiteral("The list's address redirected more than %1 times; nothing was stored.")
                            .arg(MaxRedirects));
        const int followed = m_redirects + 1;
        stop();
        QMetaObject::invokeMethod(
            this, [this, to, followed] { start(to, followed); }, Qt::QueuedConnection);
        return;
    }
    // An error page is no list: said on its status line, its body never read.
    const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    fail(QStringLiteral("HTTP error %1").arg(status) + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
}

void SecureFetch::onReadyRead()
{
    if (!m_reply)
        return;
    // Body bytes are never read before the status is judged. That may end this reply, hence the
    // second test of m_reply.
    onMetaData();
    if (!m_reply || !m_bodyWanted)
        return;
    m_lines.feed(m_reply->readAll(), [this](const QByteArray& l) {
        emit line(l);
        // False once a slot on line() has stopped the fetch; the splitter then drops the remaining
        // bytes.
        return m_reply != nullptr;
    });
}

void SecureFetch::onFinished()
{
    if (!m_reply)
        return;
    QNetworkReply* r = m_reply;
    // Takes the bytes still buffered. This can itself end the fetch by a redirect, an error or a
    // stop(), and then nothing more is said here.
    onReadyRead();
    if (!m_reply)
        return;
    // Cleared before the signals below, so a slot on finished() can start the next fetch. `r`
    // stays usable until the event loop deletes it.
    m_reply = nullptr;
    r->deleteLater();
    const QString host = r->url().host();
    QString error;
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The TLS cause comes first because it tells more than the reply's general error.
    if (!m_tlsProblem.isEmpty() || r->error() == QNetworkReply::SslHandshakeFailedError) {
        error = QStringLiteral("The secure connection to %1 failed: %2. Nothing was stored.")
                    .arg(host, m_tlsProblem.isEmpty() ? r->errorString() : m_tlsProblem);
    } else if (status != 0 && (status < 200 || status >= 300)) {
        // Qt reports an error for a status such as 404 too, so the status is tested before
        // r->error() to give "HTTP error 404" with its reason.
        const QString reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        error = QStringLiteral("HTTP error %1").arg(status)
            + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
    } else if (r->error() != QNetworkReply::NoError) {
        // A connection lost midway ends here: lines already emitted are not taken back, so the
        // receiver must go by the error. The unfinished last line is dropped.
        error = QStringLiteral("The list could not be fetched from %1: %2").arg(r->url().toString(), r->errorString());
    } else {
        m_lines.finish([this](const QByteArray& l) {   // a last line without its line end
            emit line(l);
            // m_reply is already null here, so the test used in onReadyRead() would not do.
            return true;
        });
    }
    m_lines.clear();
    emit finished(error);
}
