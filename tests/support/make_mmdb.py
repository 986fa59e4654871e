#!/usr/bin/env python3
"""Writes a small IPv4 country database in the MaxMind DB format, for tests.

make_mmdb.py OUT NETWORK=CODE:NAME ...   e.g. 198.51.100.0/24=DE:Germany
"""
import ipaddress
import struct
import sys


def control(kind, size):
    # Types 1-7 in the first byte; the others as 0 there and kind - 7 in the next.
    assert size < 29
    if kind <= 7:
        return bytes([(kind << 5) | size])
    return bytes([size, kind - 7])


def encode(value):
    if isinstance(value, dict):
        out = control(7, len(value))
        for k, v in value.items():
            out += encode(k) + encode(v)
        return out
    if isinstance(value, list):
        return control(11, len(value)) + b"".join(encode(v) for v in value)
    if isinstance(value, str):
        raw = value.encode()
        return control(2, len(raw)) + raw
    if isinstance(value, tuple):  # (kind, int): an unsigned integer of that type
        kind, n = value
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big") if n else b""
        return control(kind, len(raw)) + raw
    raise TypeError(value)


def main():
    out, entries = sys.argv[1], sys.argv[2:]
    data = b""
    networks = []
    for entry in entries:
        net, place = entry.split("=")
        code, name = place.split(":")
        offset = len(data)
        data += encode({"country": {"iso_code": code, "names": {"en": name}}})
        networks.append((ipaddress.ip_network(net), offset))
    # A binary tree over the address bits: node 0 is the root.
    nodes = [[None, None]]
    for net, offset in networks:
        bits = int(net.network_address)
        node = 0
        for i in range(net.prefixlen):
            bit = (bits >> (31 - i)) & 1
            if i == net.prefixlen - 1:
                nodes[node][bit] = ("data", offset)
            else:
                if not isinstance(nodes[node][bit], int):
                    nodes.append([None, None])
                    nodes[node][bit] = len(nodes) - 1
                node = nodes[node][bit]
    count = len(nodes)
    tree = b""
    for left, right in nodes:
        for record in (left, right):
            if record is None:
                value = count
            elif isinstance(record, int):
                value = record
            else:
                value = count + 16 + record[1]
            tree += value.to_bytes(3, "big")
    meta = {
        "binary_format_major_version": (5, 2),
        "binary_format_minor_version": (5, 0),
        "build_epoch": (9, 1700000000),
        "database_type": "Test-Country",
        "description": {"en": "test"},
        "ip_version": (5, 4),
        "languages": ["en"],
        "node_count": (6, count),
        "record_size": (5, 24),
    }
    with open(out, "wb") as f:
        f.write(tree + bytes(16) + data + b"\xab\xcd\xefMaxMind.com" + encode(meta))


if __name__ == "__main__":
    main()
