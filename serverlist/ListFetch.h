#pragma once
#include "HttpListReader.h"
#include <QObject>
#include <QStringList>
#include <memory>

class DsSocket;

// A server list fetched over HTTP by the rules of the main window's download (the same request,
// the same line rules, the same cut), for windows that keep the lines themselves.
class ListFetch : public QObject {
    Q_OBJECT
public:
    explicit ListFetch(QObject* parent = nullptr);
    ~ListFetch() override;

    // The request sent for `url`, every line ended by CR LF.
    static QString requestText(const QString& url);
    // Host and port to connect to for the host part of a URL ("h:81" gives h and 81; 80 without a port).
    static std::pair<QString, int> connectTarget(const QString& urlHost);
    static constexpr int MaxListLines = 100000;

    // Starts the download; false with the reason when the address is no list location.
    bool start(const QString& url, QString* error = nullptr);
    void stop();
    bool running() const { return m_running; }
    const QStringList& lines() const { return m_lines; }
    QStringList takeLines();   // the lines, no longer held here

signals:
    void progress(int lines);
    // The download ended: `error` is empty when the list came whole (or was cut, see `note`).
    void finished(const QString& error, const QString& note);

private:
    void onLine(const QString& line);
    void end(const QString& error, const QString& note = QString());
    void headerDone();   // the plain answer's header is read: a redirect to follow, or an end
    void stopPlain();
    void startSecure(const class QUrl& url, int redirectsSoFar);

    std::unique_ptr<DsSocket> m_socket;
    class SecureFetch* m_secure = nullptr;
    HttpListReader m_reader;
    QStringList m_lines;
    QString m_url;
    bool m_running = false;
};
