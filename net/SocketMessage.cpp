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
            // Copied out because control is a plain char array, which promises no alignment for a
            // timespec.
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

std::optional<SocketMessage::IcmpError> SocketMessage::icmpError()
{
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        const bool v4 = c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR;
        const bool v6 = c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR;
        if (!(v4 || v6) || c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err)))
            continue;
        sock_extended_err e{};
        std::memcpy(&e, CMSG_DATA(c), sizeof e);
        if (e.ee_origin != SO_EE_ORIGIN_ICMP && e.ee_origin != SO_EE_ORIGIN_ICMP6)
            continue;
        IcmpError error;
        // Destination unreachable (3), port (3); ICMPv6's (1), port (4).
        error.portUnreachable = e.ee_origin == SO_EE_ORIGIN_ICMP ? e.ee_type == 3 && e.ee_code == 3
                                                                 : e.ee_type == 1 && e.ee_code == 4;
        // The offender's address follows the error, where the control message has room for it.
        const size_t room = c->cmsg_len - CMSG_LEN(sizeof e);
        const size_t needed = e.ee_origin == SO_EE_ORIGIN_ICMP ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (room >= needed) {
            sockaddr_storage offender{};
            std::memcpy(&offender, CMSG_DATA(c) + sizeof e, needed);
            error.offender = IpAddress::fromSockaddr(reinterpret_cast<const sockaddr*>(&offender));
        }
        return error;
    }
    return std::nullopt;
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
