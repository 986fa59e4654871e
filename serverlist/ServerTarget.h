#pragma once
#include "ServerEndpoint.h"
#include <QString>
#include <QStringList>
#include <QVector>

// One server a source names, read once where it arrives: its endpoint when the text is an
// address (or when the source handed an endpoint, as masters and the local network do), else
// the name and port to look up, or why it names no server. Nothing after the sources reads the
// text again; it is kept only to show how the server was listed.
struct ServerTarget {
    QString listedAs;
    ServerEndpoint endpoint;   // null for a name, or for an entry that names no server
    QString name;              // a name to look up
    quint16 port = 0;
    QString problem;   // why it names no server, in words
    QString key;       // one server however the sources write it: "1.2.3.4" and "1.2.3.4:27910" are one

    static ServerTarget read(const QString& text);
    static QVector<ServerTarget> read(const QStringList& texts);
    static ServerTarget of(const ServerEndpoint& endpoint);
    bool isAddress() const { return !endpoint.isNull(); }
};
