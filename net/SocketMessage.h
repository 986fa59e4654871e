#pragma once
#include "IpAddress.h"
#include <QByteArray>
#include <QtGlobal>
#include <netinet/in.h>
#include <sys/socket.h>

// One datagram read with recvmsg: its bytes, its sender and its control messages (the kernel's
// receive stamp, queued errors), for the sockets that time their answers.
struct SocketMessage {
    char data[2048];
    char control[512];
    sockaddr_storage from{};
    msghdr msg{};
    ssize_t size = -1;

    // Reads one datagram without waiting; false when there is none (or the read failed).
    bool receive(int fd, int flags = 0);
    QByteArray bytes() const { return QByteArray(data, size > 0 ? static_cast<int>(size) : 0); }
    // When the kernel received it (SO_TIMESTAMPNS, real-time clock), or now without a stamp.
    qint64 receivedNs();
    static qint64 realtimeNs();
    IpAddress sender() const { return IpAddress::fromSockaddr(reinterpret_cast<const sockaddr*>(&from)); }
    quint16 senderPort() const;
};
