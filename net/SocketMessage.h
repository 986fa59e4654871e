#pragma once
#include "IpAddress.h"
#include <QByteArray>
#include <QtGlobal>
#include <optional>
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
    // A send's stamp from the error queue (SO_TIMESTAMPING with OPT_ID): the kernel's number for
    // the send and its software transmit time on the real-time clock; none for anything else.
    struct SendStamp {
        quint32 id;
        qint64 ns;
    };
    std::optional<SendStamp> sendStamp();
    // An ICMP error queued for one of this socket's sends (IP_RECVERR, IPV6_RECVERR): the send's
    // destination is `sender()`, the ICMP's sender `offender`. None for anything else.
    struct IcmpError {
        bool portUnreachable = false;   // ICMP port unreachable, or ICMPv6's
        IpAddress offender;
    };
    std::optional<IcmpError> icmpError();
    IpAddress sender() const { return IpAddress::fromSockaddr(reinterpret_cast<const sockaddr*>(&from)); }
    quint16 senderPort() const;
};
