#!/usr/bin/env python3
"""A Quake 2 master that no one should trust, for tests: it answers "query" with the entries it
is given, can pause between the datagrams of its answer, and can go on sending without end.
Prints "ready PORT" once bound. Ends by itself after --lifetime seconds."""
import argparse, ipaddress, socket, struct, time

p = argparse.ArgumentParser()
p.add_argument('--bind', default='127.0.0.1')
p.add_argument('--port', type=int, default=0)
p.add_argument('--entries', default='', help='a.b.c.d:port,...')
p.add_argument('--all-ports', default='', help='one address listed on every port 1..65535')
p.add_argument('--per-datagram', type=int, default=200)
p.add_argument('--pause-ms', type=int, default=0, help='between the datagrams of an answer')
p.add_argument('--endless', action='store_true', help='then 127.1.0.0/16 and on, fresh entries without end')
p.add_argument('--lifetime', type=float, default=30)
p.add_argument('--answer-from-other-port', action='store_true', help='as a stranger would, not the master asked')
a = p.parse_args()

entries = []
for e in filter(None, a.entries.split(',')):
    host, port = e.rsplit(':', 1)
    entries.append((int(ipaddress.IPv4Address(host)), int(port)))
if a.all_ports:
    ip = int(ipaddress.IPv4Address(a.all_ports))
    entries += [(ip, port) for port in range(1, 65536)]

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
s.bind((a.bind, a.port))
print('ready', s.getsockname()[1], flush=True)
end = time.monotonic() + a.lifetime


def datagram(chunk):
    return b'\xff\xff\xff\xffservers ' + b''.join(struct.pack('>IH', ip, port) for ip, port in chunk)


other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
other.bind((a.bind, 0))


def send(to, chunk):
    try:
        (other if a.answer_from_other_port else s).sendto(datagram(chunk), to)
    except OSError:
        pass


s.settimeout(0.2)
while time.monotonic() < end:
    try:
        data, peer = s.recvfrom(2048)
    except socket.timeout:
        continue
    if not data.startswith(b'\xff\xff\xff\xffquery'):
        continue
    for i in range(0, len(entries), a.per_datagram):
        if i and a.pause_ms:
            time.sleep(a.pause_ms / 1000)
        send(peer, entries[i:i + a.per_datagram])
    n = 0
    while a.endless and time.monotonic() < end:
        chunk = []
        for _ in range(a.per_datagram):
            n += 1
            chunk.append(((127 << 24) | (1 << 16) + n, 27910))
        send(peer, chunk)
        if n % (10 * a.per_datagram) == 0:
            time.sleep(0.002)
