#include "IcmpSocketFilter.h"

#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace IcmpSocketFilter {

bool attach(int fd, quint16 identifier)
{
    // First by type, so the kernel drops the rest before the filter program runs.
    icmp_filter types{};
    types.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED));
    const bool typed = ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &types, sizeof types) == 0;

    // Then by identifier. A raw socket delivers the IP header, so X is set to its length first.
    // An error quotes our request's IP header, which carries no options: 20 bytes after the
    // 8-byte ICMP header, then the quoted echo header with the identifier at offset 4.
    constexpr quint32 quotedIp = 8;
    constexpr quint32 quotedIcmp = quotedIp + 20;
    sock_filter code[] = {
        /*  0 */ BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        /*  1 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),   // type
        /*  2 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 2),
        /*  3 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),   // reply's identifier
        /*  4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 10, 11),
        /*  5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_DEST_UNREACH, 1, 0),
        /*  6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_TIME_EXCEEDED, 0, 9),
        /*  7 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, quotedIp),   // quoted version, length
        /*  8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x45, 0, 7),
        /*  9 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, quotedIp + 9),   // quoted protocol
        /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_ICMP, 0, 5),
        /* 11 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, quotedIcmp),   // quoted type
        /* 12 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHO, 0, 3),
        /* 13 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, quotedIcmp + 4),   // quoted identifier
        /* 14 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),
        /* 15 */ BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),   // ours: keep it whole
        /* 16 */ BPF_STMT(BPF_RET | BPF_K, 0),             // not ours: drop
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    const bool filtered = ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
    return typed && filtered;
}

}
