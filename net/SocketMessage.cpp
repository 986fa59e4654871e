#include "SocketMessage.h"
#include <arpa/inet.h>
#include <cerrno>
#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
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
            std::memcpy(&t, CMSG_DATA(c), sizeof t);
            return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
        }
    }
    return realtimeNs();
}

std::optional<SocketMessage::SendStamp> SocketMessage::sendStamp()
{
    std::optional<qint64> ns;
    std::optional<quint32> id;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPING
            && c->cmsg_len >= CMSG_LEN(sizeof(scm_timestamping))) {
            scm_timestamping t{};
            std::memcpy(&t, CMSG_DATA(c), sizeof t);
            ns = static_cast<qint64>(t.ts[0].tv_sec) * 1000000000 + t.ts[0].tv_nsec;   // the software stamp
        } else if (((c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR)
                    || (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR))
                   && c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err))) {
            sock_extended_err e{};
            std::memcpy(&e, CMSG_DATA(c), sizeof e);
            if (e.ee_errno == ENOMSG && e.ee_origin == SO_EE_ORIGIN_TIMESTAMPING)
                id = e.ee_data;
        }
    }
    if (!ns || !id || *ns == 0)
        return std::nullopt;
    return SendStamp{*id, *ns};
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
