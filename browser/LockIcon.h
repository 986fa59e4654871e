#pragma once
#include <QIcon>

// The lock of a server that asks for a password, drawn rather than read from a font: no font the
// desktop is sure to have holds one. Open (a spectator's lock only) or shut.
namespace LockIcon {
QIcon icon(bool shut);
}
