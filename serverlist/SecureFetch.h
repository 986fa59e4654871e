#pragma once
#include <QList>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QSslCertificate;

// A list location the plain download cannot take: an https:// address, or where an http://
// location redirected. Fetched with Qt's network access: TLS through the system's OpenSSL,
// certificates checked against the system's authorities (never ignored), redirects followed up
// to the limit. The body comes out line by line, as the plain download's socket gives it.
class SecureFetch : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxRedirects = 5;
    static constexpr int MaxLineLength = 64 * 1024;   // as the socket control keeps lines

    explicit SecureFetch(QObject* parent = nullptr);
    ~SecureFetch() override;

    static bool isSecure(const QString& url);   // "https://", any case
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
    void onFinished();

    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_partial;
    bool m_cut = false;
    QString m_tlsProblem;
};
