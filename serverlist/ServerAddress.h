#pragma once
#include <QString>

class QListWidget;
class DsSocket;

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
// Splits and looks a name up through `socket`, logging to `log`; the host comes back dotted
// ("0.0.0.0" when the name is not found).
Entry resolve(const QString& text, DsSocket& socket, QListWidget* log);
// The UDP port: the leading number of the port text, rounded.
int portNumber(const QString& portText);
}
