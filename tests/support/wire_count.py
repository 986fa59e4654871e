#!/usr/bin/env python3
"""Counts what leaves this network namespace's interfaces (a packet socket, as root): UDP
datagrams by destination address and port, ICMP echo requests by destination. Rewrites --out
every 100 ms as lines "udp ADDRESS PORT COUNT" and "echo ADDRESS COUNT". Prints "ready"."""
import argparse, collections, select, socket, struct, time

p = argparse.ArgumentParser()
p.add_argument('--out', required=True)
p.add_argument('--lifetime', type=float, default=60)
a = p.parse_args()

ETH_P_ALL, PACKET_OUTGOING = 0x0003, 4
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
udp, echo = collections.Counter(), collections.Counter()
print('ready', flush=True)
end = time.monotonic() + a.lifetime
written = 0.0


def write():
    with open(a.out + '.new', 'w') as f:
        for (dst, port), n in sorted(udp.items()):
            f.write(f'udp {dst} {port} {n}\n')
        for dst, n in sorted(echo.items()):
            f.write(f'echo {dst} {n}\n')
    import os
    os.replace(a.out + '.new', a.out)


while time.monotonic() < end:
    if select.select([s], [], [], 0.05)[0]:
        frame, where = s.recvfrom(65535)
        if where[2] != PACKET_OUTGOING:
            continue
        # Loopback and dummy links carry a 14-byte Ethernet header.
        ip = frame[14:] if len(frame) > 14 and frame[12:14] == b'\x08\x00' else b''
        if len(ip) < 20 or ip[0] >> 4 != 4:
            continue
        header = (ip[0] & 15) * 4
        dst = socket.inet_ntoa(ip[16:20])
        if ip[9] == 17 and len(ip) >= header + 4:
            udp[(dst, struct.unpack('>H', ip[header + 2:header + 4])[0])] += 1
        elif ip[9] == 1 and len(ip) > header and ip[header] == 8:
            echo[dst] += 1
    if time.monotonic() - written > 0.1:
        write()
        written = time.monotonic()
write()
