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
}
