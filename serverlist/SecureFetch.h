#pragma once
#include <QList>
#include <QObject>
#include <QUrl>
#include "LineSplitter.h"

class QNetworkAccessManager;
class QNetworkReply;
class QSslCertificate;

// A list location the plain download cannot take: an https:// address, or where an http://
// location redirected. Fetched with Qt's network access: TLS through the system's OpenSSL,
// certificates checked against the system's authorities (never ignored), redirects checked and
// followed here up to the limit. Only a 2xx body is read: an error page is never kept. The body comes out line by line,
// as the plain download's socket gives it.
class SecureFetch : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxRedirects = 5;
    // Longer than any list line the readers keep (they cut at a few hundred characters), short
    // enough that a body of huge lines costs little to pass on.
    static constexpr int MaxLineLength = 1024;

    explicit SecureFetch(QObject* parent = nullptr);
    ~SecureFetch() override;

    static bool isSecure(const QString& url);   // "https://", any case
    // Why the list may not follow a redirect from `from` to `to` (already resolved against
    // `from`); empty when it may. Only web addresses, never from https back to plain http.
    static QString redirectProblem(const QUrl& from, const QUrl& to);
    // Tests only: an authority trusted beside the system's (a test's own), never instead of them.
    static void addTestAuthority(const QSslCertificate& authority);

    // `redirectsSoFar`: redirects already followed before this fetch (by the plain download).
    void start(const QUrl& url, int redirectsSoFar = 0);
    void stop();
    bool running() const { return m_reply != nullptr; }

signals:
    void line(const QByteArray& line);
    // `error` empty: the body came whole. Otherwise what went wrong, in words.
    void finished(const QString& error);

private:
    void onReadyRead();
    void onMetaData();
    void onFinished();
    void fail(const QString& error);

    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply = nullptr;
    LineSplitter m_lines;
    bool m_bodyWanted = false;   // a 2xx answer: its body is the list
    int m_redirects = 0;         // followed so far, the plain download's included
    QString m_tlsProblem;
};
