#pragma once
#include <QtGlobal>

// Kernel-side filters for a raw ICMP socket, which otherwise receives every ICMP message of the
// host: under a flood of other programs' messages our replies would be lost in a full buffer.
namespace IcmpSocketFilter {
// Lets through only echo replies with our identifier, and time-exceeded or unreachable errors
// that quote an ICMP echo request with our identifier. False when the kernel refused either.
bool attach(int fd, quint16 identifier);
}
