/*
 * Takes one datagram off a socket together with its sender and control messages, all kept in the
 * struct's own buffers. A successful receive has to come first, since receivedNs walks msg and
 * control, and senderPort looks at from, as that call left them.
 */
#include "SocketMessage.h"
#include <arpa/inet.h>
#include <cstring>
#include <ctime>

bool SocketMessage::receive(int fd, int flags)
{
    iovec iov{data, sizeof data};
    msg = msghdr{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    size = ::recvmsg(fd, &msg, flags | MSG_DONTWAIT);
    msg.msg_iov = nullptr;   // the vector lived on this call's stack
    return size >= 0;
}

qint64 SocketMessage::receivedNs()
{
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec t{};
            // Copied out because control is a plain char array, which promises no alignment for a
            // timespec.
            std::memcpy(&t, CMSG_DATA(c), sizeof t);
            return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
        }
    }
    return realtimeNs();
}

qint64 SocketMessage::realtimeNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

quint16 SocketMessage::senderPort() const
{
    if (from.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&from)->sin6_port);
    return from.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in*>(&from)->sin_port) : 0;
}
