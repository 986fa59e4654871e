#pragma once
#include "ServerAddress.h"

class QListWidget;
class DsSocket;

namespace ServerAddress {
// Splits and looks a name up through `socket`, logging to `log`; the host comes back dotted
// ("0.0.0.0" when the name is not found).
Entry resolve(const QString& text, DsSocket& socket, QListWidget* log);
}
