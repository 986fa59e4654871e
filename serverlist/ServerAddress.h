#pragma once
#include <QString>

// A server address text of the list or of a favourite: host, or host ":" port.
namespace ServerAddress {

struct Entry {
    QString host;   // dotted address, or a name still to be looked up
    QString port;   // the text after the first ":", or "27910"
};

// Lower-cases and splits at the first ":".
Entry split(const QString& text);
// True when the host is a name that must be looked up (its first character is a letter a-z).
bool isName(const QString& host);
// The UDP port: the leading number of the port text, rounded.
int portNumber(const QString& portText);
// Whether a datagram may go to this IPv4 address (host byte order) and port: never to multicast,
// the limited broadcast, "this network" (0/8), the reserved 240/4, or port 0.
bool isUnicastTarget(quint32 ip, int port);
// The text that names one server whatever the source wrote: a dotted address as "a.b.c.d:port"
// with the default port filled in, a name lower-cased with its port number.
QString endpointKey(const QString& text);
}
