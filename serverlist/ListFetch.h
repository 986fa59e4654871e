#pragma once
#include "HttpListReader.h"
#include "ListAddress.h"
#include "net/DsSocket.h"
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

// A server list fetched over HTTP: the plain request, a redirect followed (to https too), the
// line rules and the cut, for every window. The browser keeps the lines here; the main window
// takes each as it is stored, on its own socket control, and says the steps in its own words.
class ListFetch : public QObject {
    Q_OBJECT
public:
    explicit ListFetch(QObject* parent = nullptr);
    ~ListFetch() override;

    static QString requestText(const QString& url) { return ListAddress::read(url).requestText(); }
    static std::pair<QString, int> connectTarget(const QString& urlHost) { return ListAddress::connectTarget(urlHost); }
    static constexpr int MaxListLines = 100000;
    static QString cutText();   // "List cut at 100,000 lines"

    // The plain download goes over this socket from now on (not one of the fetch's own).
    void useSocket(DsSocket* socket);
    // Whether the lines are kept here (the default) or only told through stored().
    void setKeepLines(bool keep) { m_keepLines = keep; }

    // Starts the download; false with the reason when the address is no list location or the
    // connection fails at once (connectError() then says how).
    bool start(const QString& url, QString* error = nullptr) { return start(ListAddress::read(url), error); }
    bool start(const ListAddress& address, QString* error = nullptr);
    std::optional<DsSocket::Error> connectError() const { return m_connectError; }
    void stop();
    bool running() const { return m_running; }
    const QStringList& lines() const { return m_lines; }
    QStringList takeLines();   // the lines, no longer held here
    int storedCount() const { return m_stored; }
    bool lineWasCut() const;   // a line longer than the reader keeps came

signals:
    void progress(int lines);
    void connected();
    void requesting();                                // the plain request goes out now
    void stored(const QString& line, int received);   // a list line, in order; its length as received
    void headerFailed(const QString& text);           // the plain answer is an HTTP error
    void socketFailed(int number, const QString& description);
    void secureStarted(const QUrl& url);   // https (first, or after a redirect): lines so far are void
    // The download ended: `error` is empty when the list came whole (or was cut, see `note`).
    void finished(const QString& error, const QString& note);

private:
    void onLine(const QString& line);
    void onSocketError(int number, const QString& description);
    void end(const QString& error, const QString& note = QString());
    void headerDone();   // the plain answer's header is read: a redirect to follow, or an end
    void stopPlain();
    void startSecure(const QUrl& url, int redirectsSoFar);
    DsSocket* plainSocket() const { return m_external ? m_external : m_own.get(); }

    std::unique_ptr<DsSocket> m_own;
    DsSocket* m_external = nullptr;
    bool m_plain = false;   // the plain socket works for this fetch
    class SecureFetch* m_secure = nullptr;
    HttpListReader m_reader;
    QStringList m_lines;
    int m_stored = 0;
    bool m_keepLines = true;
    ListAddress m_address;
    std::optional<DsSocket::Error> m_connectError;
    bool m_running = false;
};
