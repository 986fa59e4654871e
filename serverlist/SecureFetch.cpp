#include "SecureFetch.h"
#include "state/AppSettings.h"
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslError>

namespace {
QList<QSslCertificate>& testAuthorities()
{
    static QList<QSslCertificate> list;
    return list;
}
}

SecureFetch::SecureFetch(QObject* parent)
    : QObject(parent),
      m_manager(new QNetworkAccessManager(this))
{
}

SecureFetch::~SecureFetch() { stop(); }

bool SecureFetch::isSecure(const QString& url)
{
    return url.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

void SecureFetch::addTestAuthority(const QSslCertificate& authority) { testAuthorities().append(authority); }

void SecureFetch::start(const QUrl& url, int redirectsSoFar)
{
    stop();
    m_partial.clear();
    m_cut = false;
    m_tlsProblem.clear();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Zentrova/") + AppSettings::Version);
    request.setRawHeader("Accept", "text/plain, */*");
    // Never from https back to http; at most five redirects in a row, counting the plain one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(std::max(0, MaxRedirects - redirectsSoFar));
    if (!testAuthorities().isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(testAuthorities());
        request.setSslConfiguration(tls);
    }
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &SecureFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &SecureFetch::onFinished);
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
    m_reply = nullptr;
    r->disconnect(this);
    r->abort();
    r->deleteLater();
}

void SecureFetch::onReadyRead()
{
    if (!m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300)
        return;   // an error page, or a redirect's own body: no server list
    m_partial += m_reply->readAll();
    for (;;) {
        const qsizetype lf = m_partial.indexOf('\n');
        if (lf < 0)
            break;
        QByteArray l = m_partial.left(lf);
        m_partial.remove(0, lf + 1);
        if (m_cut) {
            m_cut = false;   // the rest of a line already cut
            continue;
        }
        emit line(l);
        if (!m_reply)
            return;
    }
    if (m_partial.size() > MaxLineLength) {
        emit line(m_partial.left(MaxLineLength));
        m_partial.clear();
        m_cut = true;
    }
}

void SecureFetch::onFinished()
{
    if (!m_reply)
        return;
    QNetworkReply* r = m_reply;
    onReadyRead();
    if (!m_reply)
        return;
    m_reply = nullptr;
    r->deleteLater();
    const QString host = r->url().host();
    QString error;
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r->error() == QNetworkReply::TooManyRedirectsError) {
        error =
            QStringLiteral("The list's address redirected more than %1 times; nothing was stored.").arg(MaxRedirects);
    } else if (r->error() == QNetworkReply::InsecureRedirectError) {
        error = QStringLiteral("The list's address redirected from https to plain http; nothing was stored.");
    } else if (!m_tlsProblem.isEmpty() || r->error() == QNetworkReply::SslHandshakeFailedError) {
        error = QStringLiteral("The secure connection to %1 failed: %2. Nothing was stored.")
                    .arg(host, m_tlsProblem.isEmpty() ? r->errorString() : m_tlsProblem);
    } else if (status != 0 && (status < 200 || status >= 300)) {
        const QString reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        error = QStringLiteral("HTTP error %1").arg(status)
            + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
    } else if (r->error() != QNetworkReply::NoError) {
        error = QStringLiteral("The list could not be fetched from %1: %2").arg(r->url().toString(), r->errorString());
    } else if (!m_partial.isEmpty()) {
        emit line(m_partial);   // a last line without its line end
        m_partial.clear();
    }
    emit finished(error);
}
