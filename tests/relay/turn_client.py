# SPDX-License-Identifier: MIT
"""A small TURN client for TCP relays (RFC 6062) that the relay tests run inside a namespace, to
hold an allocation of their own or to try the relay without the game: it allocates with the
long-term credentials, prints "relayed ADDRESS PORT" (or "refused CODE"), and when a player
connects to the relayed address it binds the connection and echoes what arrives, until its
standard input closes; then it frees the allocation.

Usage: turn_client.py SERVER PORT USER PASSWORD"""

import hashlib
import hmac
import os
import select
import socket
import struct
import sys

MAGIC = 0x2112A442
ALLOCATE, REFRESH, CONNECTION_BIND = 0x003, 0x004, 0x00B
CONNECTION_ATTEMPT_INDICATION = 0x01C
SUCCESS, ERROR = 0x100, 0x110
USERNAME, INTEGRITY, ERROR_CODE, LIFETIME = 0x0006, 0x0008, 0x0009, 0x000D
REALM, NONCE, RELAYED, TRANSPORT, CONNECTION_ID = 0x0014, 0x0015, 0x0016, 0x0019, 0x002A
TCP = 6
INTEGRITY_SIZE = 24


def attribute(kind, value):
    return struct.pack("!HH", kind, len(value)) + value + b"\0" * (-len(value) % 4)


def message(kind, attributes, key=None):
    """A STUN message; with a key, MESSAGE-INTEGRITY last, over the header whose length counts
    the integrity attribute too."""
    body = b"".join(attribute(*pair) for pair in attributes)
    header = struct.pack("!HHI", kind, len(body) + (INTEGRITY_SIZE if key else 0), MAGIC)
    header += os.urandom(12)
    if key:
        body += attribute(INTEGRITY, hmac.new(key, header + body, hashlib.sha1).digest())
    return header + body


def read_message(connection):
    header = read_exactly(connection, 20)
    kind, length, _magic = struct.unpack("!HHI", header[:8])
    body = read_exactly(connection, length)
    attributes = {}
    while body:
        attribute_kind, size = struct.unpack("!HH", body[:4])
        attributes.setdefault(attribute_kind, body[4:4 + size])
        body = body[4 + size + (-size % 4):]
    return kind, attributes


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        piece = connection.recv(count - len(data))
        if not piece:
            raise ConnectionError("the server closed the connection")
        data += piece
    return data


def relayed_address(value):
    port = struct.unpack("!H", value[2:4])[0] ^ (MAGIC >> 16)
    address = struct.unpack("!I", value[4:8])[0] ^ MAGIC
    return socket.inet_ntoa(struct.pack("!I", address)), port


def error_code(attributes):
    value = attributes.get(ERROR_CODE, b"\0\0\0\0")
    return value[2] * 100 + value[3]


def main():
    server, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    control = socket.create_connection((server, port), timeout=5)
    transport = struct.pack("!B3x", TCP)
    control.sendall(message(ALLOCATE, [(TRANSPORT, transport)]))
    _kind, challenge = read_message(control)
    realm, nonce = challenge.get(REALM, b""), challenge.get(NONCE, b"")
    key = hashlib.md5(b"%s:%s:%s" % (user.encode(), realm, password.encode())).digest()
    credentials = [(USERNAME, user.encode()), (REALM, realm), (NONCE, nonce)]
    control.sendall(message(ALLOCATE, [(TRANSPORT, transport), (LIFETIME,
                                        struct.pack("!I", 600))] + credentials, key))
    kind, answer = read_message(control)
    if kind != ALLOCATE | SUCCESS:
        print("refused %d" % error_code(answer), flush=True)
        return 1
    print("relayed %s %d" % relayed_address(answer[RELAYED]), flush=True)
    control.settimeout(None)
    bound = []
    while True:
        readable, _, _ = select.select([sys.stdin, control] + bound, [], [])
        if sys.stdin in readable and not sys.stdin.readline():
            break
        if control in readable:
            kind, attempt = read_message(control)
            if kind == CONNECTION_ATTEMPT_INDICATION:
                data = socket.create_connection((server, port), timeout=5)
                data.sendall(message(CONNECTION_BIND, [(CONNECTION_ID, attempt[CONNECTION_ID])]
                                     + credentials, key))
                kind, _ = read_message(data)
                if kind == CONNECTION_BIND | SUCCESS:
                    bound.append(data)
                    print("bound", flush=True)
        for data in [connection for connection in bound if connection in readable]:
            try:
                piece = data.recv(65536)
            except ConnectionResetError:
                piece = b""
            if piece:
                data.sendall(piece)
            else:
                bound.remove(data)
                data.close()
    control.sendall(message(REFRESH, [(LIFETIME, struct.pack("!I", 0))] + credentials, key))
    read_message(control)
    return 0


if __name__ == "__main__":
    sys.exit(main())
