#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""One PCP MAP request for a TCP port of this host's IPv6 address, written by hand as RFC 6887
lays it out, sent to the router and its answer printed as "result R lifetime L port P": the
router tests run it inside the lan namespace to open and close a pinhole without the game. A
lifetime of 0 deletes the mapping, which the router grants only to the nonce that made it.

Usage: /usr/bin/python3 pcp_request.py ROUTER CLIENT PORT LIFETIME NONCE_HEX
"""

import socket
import struct
import sys

PCP_PORT = 5351
VERSION = 2
OPCODE_MAP = 1
RESPONSE_BIT = 0x80
TCP = 6
# RFC 6887's first wait for an answer is 3 s; one try is enough on a link of two namespaces.
ANSWER_WAIT_S = 3


def map_request(client, port, lifetime, nonce):
    """The 60 bytes: the common header (version, opcode, lifetime, client address), then the
    MAP part (nonce, protocol, internal port, the same port and any address suggested)."""
    header = struct.pack("!BBHI16s", VERSION, OPCODE_MAP, 0, lifetime,
                         socket.inet_pton(socket.AF_INET6, client))
    return header + struct.pack("!12sB3xHH16s", nonce, TCP, port, port, bytes(16))


def read_answer(answer, nonce):
    """(result, lifetime, external port) of a MAP answer to our nonce; None for anything else."""
    if len(answer) < 60:
        return None
    version, opcode, _, result, lifetime = struct.unpack("!BBBBI", answer[:8])
    answer_nonce, _, _, external_port = struct.unpack("!12sB3xHH", answer[24:44])
    if version != VERSION or opcode != RESPONSE_BIT | OPCODE_MAP or answer_nonce != nonce:
        return None
    return result, lifetime, external_port


def main():
    router, client, port, lifetime, nonce = sys.argv[1:6]
    nonce = bytes.fromhex(nonce)
    with socket.socket(socket.AF_INET6, socket.SOCK_DGRAM) as sock:
        sock.settimeout(ANSWER_WAIT_S)
        sock.bind((client, 0))
        # Connected, so that a router with nothing on the port refuses at once.
        sock.connect((router, PCP_PORT))
        sock.send(map_request(client, int(port), int(lifetime), nonce))
        try:
            answer = read_answer(sock.recv(1100), nonce)
        except (socket.timeout, ConnectionRefusedError):
            answer = None
    if answer is None:
        print("no answer")
        return 1
    print("result %d lifetime %d port %d" % answer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
