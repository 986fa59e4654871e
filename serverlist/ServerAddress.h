#pragma once
#include "ServerEndpoint.h"
#include <QString>
#include <optional>

// A server address text of the list or of a favourite: host, or host ":" port; an IPv6 address
// as "[address]:port" (or bare, with the default port).
namespace ServerAddress {

struct Entry {
    QString host;   // dotted or IPv6 address, or a name still to be looked up
    QString port;   // the text after the first ":", or "27910"
};

// Lower-cases and splits at the first ":" (after the "]" of an IPv6 address).
Entry split(const QString& text);
// True when the host is a name that must be looked up (its first character is a letter a-z, and
// it is no IPv6 address).
bool isName(const QString& host);
// The address of a host that is no name: dotted by the classic rules, or IPv6. None for a name
// or for text that is no address.
IpAddress literal(const QString& host);
// The UDP port: the leading number of the port text, rounded.
int portNumber(const QString& portText);
// Whether a datagram may go to this IPv4 address (host byte order) and port: never to multicast,
// the limited broadcast, "this network" (0/8), the reserved 240/4, or port 0.
bool isUnicastTarget(quint32 ip, int port);
bool isUnicastTarget(const ServerEndpoint& e);   // either family: no group, no unspecified address
// The server a text names when it names no host to look up; none for a name or a bad text.
std::optional<ServerEndpoint> endpoint(const QString& text);
// The text that names one server whatever the source wrote: a dotted address as "a.b.c.d:port"
// with the default port filled in, IPv6 as "[address]:port", a name lower-cased with its port number.
QString endpointKey(const QString& text);
// A text that is already "a.b.c.d:port" as endpointKey writes it, read without the general
// rules; none for any other text.
std::optional<ServerEndpoint> canonical(const QString& text);
// How many texts split() and endpoint() have read (endpoint() of a text that splits counts
// twice, as does endpointKey()): the seam of the test that checks each server is read once.
quint64 textsRead();
}
