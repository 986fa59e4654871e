#pragma once
#include <QString>
#include <QUrl>

// A list address, read once by the main window's rules into what the fetch needs: where to
// connect, what to ask for, and the URL that every redirect is checked against.
struct ListAddress {
    QString text;   // as given, without its surrounding spaces
    QString host;   // to connect to
    int port = 80;
    QString hostHeader;    // the host part as written ("h:81")
    QString path;          // after the host's "/"
    bool secure = false;   // "https://"

    static ListAddress read(const QString& text);
    // Host and port to connect to for the host part of a URL ("h:81" gives h and 81; 80 without a port).
    static std::pair<QString, int> connectTarget(const QString& urlHost);
    // A host to connect to: "http://:8080/" names a port but none, and would reach this machine.
    bool valid() const { return !host.trimmed().isEmpty(); }
    QUrl url() const { return QUrl(text); }
    // The plain request, every line ended by CR LF.
    QString requestText() const;
};
